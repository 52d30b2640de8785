// The panel switches of older patches. Their position is an input (a fixed value, a patch
// parameter or a list entry drives it); a MIDI controller assigned to the switch moves it
// too, on above one half.
//
// "Switch" (ug_obs_USwitch_v1): on/off; "Signal Out" is 10 V when on, 0 V when off.
//   Plugs: "Signal Out", "Position", then the control plug set.
// "Switch2" (ug_obs_USwitch2_v1): a changeover; "Signal Out" carries "Input 1" or "Input 2"
//   by the position, with the stream state of the input it carries.
//   Plugs: "Input 1", "Input 2", "Position", "Signal Out", then the control plug set.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "modules/stepped_control.h"

namespace md {

class ug_obs_USwitch_v1 : public ug_stepped_control {
public:
    enum { pn_signal_out, pn_position };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    bool on() const { return position_ != 0; }

protected:
    float Normalised() const override { return on() ? 1.0f : 0.0f; }
    bool TakeNormalised(float x) override;
    void OutputValue(uint32_t time) override;

private:
    int16_t position_ = 0;
};

class ug_obs_USwitch2_v1 : public ug_control {
public:
    enum { pn_input1, pn_input2, pn_position, pn_signal_out };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    int selected() const { return position_ != 0 ? 1 : 0; }

protected:
    float Normalised() const override { return static_cast<float>(selected()); }
    bool TakeNormalised(float x) override;
    void OutputValue(uint32_t time) override;

private:
    // Copies the selected input; while it is constant, for one sub-block, then sleeps.
    void Pass(int offset, int count);
    void PassConstant(int offset, int count);

    float* in_[2] = {nullptr, nullptr};
    float* out_ = nullptr;
    int16_t position_ = 0;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kOldSwitchDescriptions[] = {
    {"Switch", ModuleCategory::kRetired, ModuleSide::kAudio,
     "The on/off panel switch of older patches: \"Signal Out\" is 10 V when on and 0 V when off. "
     "New patches use a \"Slider\" with a button appearance."},
    {"Switch2", ModuleCategory::kRetired, ModuleSide::kAudio,
     "The changeover switch of older patches: \"Signal Out\" carries \"Input 1\" or \"Input 2\", "
     "by its position. New patches use \"Switch (Many->1)\"."},
};

}  // namespace md
