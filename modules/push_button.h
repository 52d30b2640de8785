// "Button" (ug_obs_UPushButton): the panel push button of older patches. Its value is on (1)
// or off (0); the output is 10 V while on and 0 V while off. Automation turns it on above
// one half.
//
// Plugs: "Signal Out", then the control plug set.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "modules/stepped_control.h"

namespace md {

class ug_obs_UPushButton : public ug_stepped_control {
public:
    enum { pn_signal_out };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

    bool on() const { return on_; }

protected:
    float Normalised() const override { return on_ ? 1.0f : 0.0f; }
    bool TakeNormalised(float x) override;
    bool ReadValue(my_input_stream& in) override;
    void WriteValue(my_output_stream& out) const override;
    void TakeDocumentValue(const CControl& doc) override;
    void OutputValue(uint32_t time) override;

private:
    bool on_ = false;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kPushButtonDescriptions[] = {
    {"Button", ModuleCategory::kRetired, ModuleSide::kAudio,
     "The push button of older patches: \"Signal Out\" is 10 V while it is on and 0 V while off. "
     "New patches use a \"Slider\" with a button appearance."},
};

}  // namespace md
