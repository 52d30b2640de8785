// ParamMsgMap: one aspect of a parameter (its name, display text, MIDI controller or NRPN)
// presented as a parameter of its own, for editors that show and edit that aspect.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "parameters/features.h"
#include "parameters/generic_parameter.h"

namespace md {

// The aspects; each equals the notification code its target sends when that aspect changes.
namespace param_aspect {
inline constexpr int kName = 30;
inline constexpr int kDisplayText = 31;
inline constexpr int kMidiController = 32;
inline constexpr int kMidiNrpn = 33;
}  // namespace param_aspect

class ParamMsgMap : public generic_parameter, private Notifiable, private has_features {
public:
    using ControllerVariable = variable_addin<int16_t, MetaData_enum>;

    // Registers with `target` until the target goes or the adapter does.
    ParamMsgMap(generic_parameter& target, int aspect);
    ~ParamMsgMap() override;

    // Null once the target is destroyed.
    generic_parameter* target() const { return target_; }
    int aspect() const { return aspect_; }
    // Aspect kMidiController only (null otherwise): a list variable over the controller list
    // holding the target's controller; setting it sets the target's controller.
    ControllerVariable* controller_variable() const { return controller_.get(); }

    float GetNormalised() const override { return 0.0f; }
    void SetNormalised(float /*x*/) override {}
    std::string GetUnits() const override { return {}; }
    bool IsPerPatch() const override { return false; }
    bool IsNameEditable() const override { return false; }
    bool IsValueEditable() const override;
    std::string GetValueText() const override;
    void SetValueText(std::string_view text) override;
    std::string GetName() const override { return "err"; }
    void SetName(std::string_view /*name*/) override {}
    DataType GetDataType() const override;
    std::string GetMetaText() const override;
    std::string GetHint() const override;
    std::string GetFileExtension() const override { return "err"; }
    bool IsFileName() const override { return false; }

private:
    void OnNotify(Notifier& sender, int code, int argument) override;
    void OnFeatureChanged(generic_feature& which) override;

    generic_parameter* target_;
    int aspect_;
    std::unique_ptr<ControllerVariable> controller_;
};

}  // namespace md
