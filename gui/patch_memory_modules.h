// The patch-memory modules on the panel side: a value kept per patch (a patch parameter of
// the container's patch memory) shown to GUI-side plugs, and passed to the module's DSP
// output. "PatchMemFloatIn" also maps the value to and from an animation position between a
// minimum and a maximum; the list modules take their choice list from a connection.
//
// User-interface thread only.
#pragma once

#include <memory>

#include "document/module_info.h"
#include "gui/ui_module.h"
#include "platform/file_chooser.h"

namespace md {

class PatchParameter_base;

class ui_param_module : public ui_module {
public:
    // The patch memory's parameter of the "Value" plug (made when there is none) becomes the
    // module's value. Done after loading; a module made otherwise calls it once it sits in
    // its container. The patch memory is that of the nearest container that has one, else
    // the outermost container's (made when needed).
    void BindToPatchMemory();
    // Null until bound, and again once the parameter is gone.
    PatchParameter_base* parameter() const { return Shares(ValueIndex()) ? parameter_ : nullptr; }

    void FinishLoadedPlugs() override;
    const CPlug2* DspPlugOf(const CPlug2& plug) const override;

protected:
    // "Name" names the parameter; every other change goes to OnOwnValueChanged.
    void OnValueChanged(int index) final;
    virtual void OnOwnValueChanged(int /*index*/) {}
    bool TableIsDescriptors() const override { return true; }
    // Descriptor indices of the stored value and of the DSP plug it drives (-1: none).
    virtual int ValueIndex() const = 0;
    virtual int DspOutIndex() const = 0;
    // The parameter is bound (and its value now the module's).
    virtual void OnBound() {}
    enum { kName = 0 };

private:
    PatchParameter_base* parameter_ = nullptr;
};

// "PatchMemFloatIn".
class ui_param_float_in2 : public ui_param_module {
    MD_SERIAL_CLASS()

public:
    enum { kValue = 1, kPosition, kMin, kMax, kValueOut };
    void CreateFromType(Module_Info* type) override;

protected:
    std::span<const FeatureSpec> Table() const override;
    int ValueIndex() const override { return kValue; }
    int DspOutIndex() const override { return kValueOut; }
    void OnBound() override;
    void OnOwnValueChanged(int index) override;

private:
    void PositionFromValue();
    bool busy_ = false;
};

// "PatchMemListIn2": the list comes from what "List Out" (a DSP plug) drives.
class ui_param_enum_in2 : public ui_param_module {
    MD_SERIAL_CLASS()

public:
    enum { kValue = 1, kListOut };
    void OnPlugChanged(CPlug2* plug) override;

protected:
    std::span<const FeatureSpec> Table() const override;
    int ValueIndex() const override { return kValue; }
    int DspOutIndex() const override { return kListOut; }
    void OnBound() override;
    // The list at "List Out"'s connection becomes the value's (and a GUI-side "List Out"'s).
    void TakeList();
};

// "PatchMemListIn_B": the same with "List Out" on the panel side, following the value both
// ways.
class ui_param_enum_in_B : public ui_param_enum_in2 {
    MD_SERIAL_CLASS()

protected:
    int DspOutIndex() const override { return -1; }
    void OnBound() override;
    void OnOwnValueChanged(int index) override;
};

// "Patch Mem - Text in": a text per patch, passed to "Text Out". "File Dialog" turning true
// opens a file chooser (one at a time) that starts where "Value" points; the path chosen
// becomes "Value" when the chooser's answer is delivered (the editor's idle step). Without a
// display nothing opens and the log says why.
class ui_param_text_in : public ui_param_module {
    MD_SERIAL_CLASS()

public:
    enum { kValue = 1, kTextOut, kFileDialog };
    // A chooser this module opened is still waiting for the user.
    bool choosing() const { return chooser_ != nullptr; }

protected:
    std::span<const FeatureSpec> Table() const override;
    int ValueIndex() const override { return kValue; }
    int DspOutIndex() const override { return kTextOut; }
    void OnOwnValueChanged(int index) override;

private:
    void OpenChooser();
    std::unique_ptr<platform::FileChooser> chooser_;
};

// "Patch Parameter - Level Out": a panel control whose value is the level its unit measures
// (volts, reported a few times a second). "Unscaled Value" follows the level; "Scaled Value"
// shows it between "Lo Value" (0) and "Hi Value" (1) on the chosen "Scale": volts; dB (0 dB
// = 10 V, Lo and Hi in dB); or a VU face from -20 to +3 VU, linear in voltage as a VU
// meter's is, with 0 VU at "Hi Value" volts.
class ui_param_float_out : public ui_feature_module<CControl> {
    MD_SERIAL_CLASS()

public:
    enum {
        kSignalIn,
        kUnscaled,
        kScaled,
        kHiValue,
        kLoValue,
        kScale,
        kShortName,
        kLongName,
        kResponse,
        kUpdateRate
    };
    enum Scale { kVolts, kDecibels, kVuStretch };

    ControlValueKind ValueKind() const override { return ControlValueKind::kDouble; }
    bool IsAutomatable() const override { return true; }
    bool AlwaysReport() const override { return true; }
    // Between "Lo Value" and "Hi Value", as a slider's.
    float GetNormalised() const override;
    // A reading from the unit: stored, then shown on the two values.
    void OnUiMessage(int32_t id, my_input_stream* stream) override;
    void SelectPatch(int patch) override;

    // `volts` on `scale` between `lo` and `hi`, limited to 0 … 1.
    static double Scaled(double volts, int scale, double lo, double hi);

protected:
    std::span<const FeatureSpec> Table() const override;
    bool TableIsDescriptors() const override { return true; }

private:
    void ShowReading();
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kPanelPatchMemoryDescriptions[] = {
    {"PatchMemListIn_B", ModuleCategory::kPatchMemory, ModuleSide::kGui,
     "A list choice kept in each of the 128 patches, like \"PatchMemListIn2\", with its \"List "
     "Out\" on the panel side: for panel objects rather than modules."},
};

}  // namespace md
