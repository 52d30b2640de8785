// The parameters of a hosted library as parameter objects of its module: parameter_vst for
// parameter i of the library, parameter_vst_xtra for the two program pseudo-parameters
// ("Program", "Program Name").
//
// GUI thread, except the fields marked for the audio thread: the controller numbers are read
// there when the unit rebuilds its controller lists, the 14-bit value and changed flag are
// written there by MIDI automation and read back on the GUI thread in the module's refresh.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "parameters/generic_parameter.h"

namespace md {

class Ctl_VST_Plugin;

// The data type hosted parameters report: a library's own float.
inline constexpr DataType kVstParameterDataType = static_cast<DataType>(7);

class parameter_vst : public generic_parameter {
public:
    parameter_vst(Ctl_VST_Plugin& owner, int32_t index) : owner_(owner), index_(index) {}

    int32_t index() const { return index_; }

    std::string GetName() const override;
    void SetName(std::string_view /*name*/) override {}
    std::string GetDisplayText() const override;
    std::string GetUnits() const override;
    float GetNormalised() const override;
    // setParameter, then kValueChanged to the listeners.
    void SetNormalised(float x) override;
    // A decimal number given to setParameter (no notification).
    void SetValueText(std::string_view text) override;
    std::string GetValueText() const override;
    bool IsAutomatable() const override;
    int GetMidiController() const override { return midi_controller.load(); }
    int GetMidiNrpn() const override { return midi_nrpn.load(); }
    // Stores the controller and tells the module's unit to rebuild its controller lists.
    void SetMidiController(int controller) override;
    void SetMidiNrpn(int nrpn) override { midi_nrpn.store(nrpn); }
    bool IsPerPatch() const override { return true; }
    bool IsNameEditable() const override { return false; }
    bool IsValueEditable() const override { return true; }
    DataType GetDataType() const override { return kVstParameterDataType; }
    std::string GetMetaText() const override { return {}; }
    std::string GetHint() const override { return {}; }
    std::string GetFileExtension() const override { return {}; }
    bool IsFileName() const override { return false; }

    // Audio thread writes, GUI thread reads in the refresh.
    std::atomic<int16_t> midi_value{0};
    std::atomic<bool> changed{false};
    // GUI thread writes, audio thread reads.
    std::atomic<int> midi_controller{-1};
    std::atomic<int> midi_nrpn{0};

protected:
    Ctl_VST_Plugin& owner_;
    int32_t index_;
};

class parameter_vst_xtra : public parameter_vst {
public:
    enum Kind { kProgram = 0, kProgramName = 1 };
    parameter_vst_xtra(Ctl_VST_Plugin& owner, int32_t index, Kind kind)
        : parameter_vst(owner, index), kind_(kind) {}

    std::string GetName() const override { return kind_ == kProgram ? "Program" : "Program Name"; }
    std::string GetDisplayText() const override { return GetValueText(); }
    std::string GetUnits() const override { return {}; }
    float GetNormalised() const override { return 0.0f; }
    void SetNormalised(float /*x*/) override {}
    // "Program": selects the program; "Program Name": renames the current one.
    void SetValueText(std::string_view text) override;
    std::string GetValueText() const override;
    bool IsAutomatable() const override { return false; }
    void SetMidiController(int /*controller*/) override {}
    bool IsPerPatch() const override { return false; }
    DataType GetDataType() const override { return kind_ == kProgram ? PT_ENUM : PT_TEXT; }
    // "Program Name": the cached names joined with ",", "=0" after a non-empty first one.
    std::string GetMetaText() const override;
    int GetListMinimum() const override { return 0; }
    int GetListMaximum() const override;

private:
    Kind kind_;
};

}  // namespace md
