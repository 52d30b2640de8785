// CControl: a panel control module, holding one value per patch, and the control classes that
// share its record.
//
// A control is also a generic_parameter whose value is its value for the current patch. Its
// listener list is the one of its document object (the Notifier base is shared).
//
// Document side; user-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/module.h"
#include "engine/message_stream.h"
#include "parameters/generic_parameter.h"

namespace md {

// The type of a control's per-patch values, fixed by its class.
enum class ControlValueKind { kInteger, kDouble, kText };

class CControl : public CUG, public generic_parameter {
    MD_SERIAL_CLASS()

public:
    static constexpr int kValueCount = 128;

    CControl() = default;
    ~CControl() override;

    virtual ControlValueKind ValueKind() const { return ControlValueKind::kInteger; }

    // ---- per-patch values ----
    // Only the accessors of the control's kind carry values; the others read defaults and
    // ignore writes. Patches outside 0..127 read the default.
    int32_t IntValue(int patch) const;
    double DoubleValue(int patch) const;
    const std::string& TextValue(int patch) const;
    // A control stored with a single value has one value for every patch: setting it for one
    // patch sets it for all.
    void SetIntValue(int patch, int32_t value);
    void SetDoubleValue(int patch, double value);
    void SetTextValue(int patch, std::string value);
    bool single_value() const { return single_value_; }
    // Patch n's value as text (integers as decimals, numbers as NumberText), and set from text
    // (read by the control's kind) without notifying anyone.
    std::string ValueTextOf(int patch) const;
    void SetValueTextOf(int patch, std::string_view text);

    int32_t control_setting = 0;
    Rect panel_rect;
    std::string hint;

    // The patch whose value the control shows: the current patch of the nearest container
    // with patch memory, 0 without one.
    int CurrentPatch() const;
    // The "Ignore Program Change" setting is on: the control keeps one value (that of patch
    // 0) whatever patch is current.
    bool IgnoresProgramChange() const;
    // The patch slot the shown value lives in: the current patch, or 0 while ignoring
    // program changes.
    int ValueSlot() const { return IgnoresProgramChange() ? 0 : CurrentPatch(); }
    // The container selected another patch: listeners hear that the shown value changed (as
    // a change by the system) unless the control has one value for all patches or ignores
    // program changes.
    virtual void SelectPatch(int patch);
    // A value the engine sent back: stored like SetValueText, reported as changed by the
    // system.
    void SetValueTextFromEngine(std::string_view text);

    // ---- the value between the control and its unit ----
    // "ppc" both ways: int8 flag (kEdit or kPatchChange), then the value of the shown slot
    // by kind: integer int32, number 8 bytes (IEEE double), text a queue text.
    static constexpr int32_t kValueMessage = msg_id("ppc");
    static constexpr uint8_t kEdit = 0;
    static constexpr uint8_t kPatchChange = 1;
    void WriteValue(my_output_stream& out) const;
    // "ppc" from the unit (a value it took from MIDI): stored in the shown slot and reported
    // as changed by the system, with taking_engine_value() true meanwhile.
    void OnUiMessage(int32_t id, my_input_stream* stream) override;
    // True while a value from the engine is being stored: it must not be sent back.
    bool taking_engine_value() const { return taking_engine_value_; }

    // ---- as a parameter ----
    std::string GetUnits() const override { return {}; }
    bool IsPerPatch() const override { return !single_value_; }
    bool IsNameEditable() const override { return true; }
    bool IsValueEditable() const override { return true; }
    // The value of the current patch: integers as decimals, numbers as NumberText.
    std::string GetValueText() const override;
    // Sets the value of the current patch and reports it as changed by the user.
    void SetValueText(std::string_view text) override;
    // The module's title.
    std::string GetName() const override { return title(); }
    void SetName(std::string_view name) override { set_title(std::string(name)); }
    // By the value kind: PT_ENUM, PT_DOUBLE or PT_TEXT.
    DataType GetDataType() const override;
    // For a list control the choices of what its list output drives; empty otherwise.
    std::string GetMetaText() const override;
    std::string GetHint() const override { return hint; }
    std::string GetFileExtension() const override { return {}; }
    bool IsFileName() const override { return false; }
    // The "MIDI Controller ID" and "MIDI NRPN" settings (-1 when the module has none);
    // setting one writes it and sends kMidiControllerChanged / kMidiNrpnChanged.
    int GetMidiController() const override;
    int GetMidiNrpn() const override;
    void SetMidiController(int controller) override;
    void SetMidiNrpn(int nrpn) override;
    // Learning needs the "MIDI Controller ID" setting; the unit answers with "lern".
    bool CanLearnMidi() const override;
    void StartMidiLearn() override;
    bool IsLearningMidi() const override { return learning_midi_; }

    // Between the control and its unit: "CCID" (int32 controller id, int32 NRPN number; id
    // -2 starts learning) to the unit, "lern" (the same two numbers) back when it learned.
    static constexpr int32_t kControllerMessage = msg_id("CCID");
    static constexpr int32_t kLearnedMessage = msg_id("lern");
    static constexpr int32_t kLearnRequest = -2;
    int GetControlSetting() const override { return control_setting; }

    void Serialize(Archive& ar) override;

protected:
    // The number in the module's plug `name`; `fallback` when the module has no such plug.
    double PlugNumber(std::string_view name, double fallback) const;
    struct ValueRange {
        double lo;
        double hi;
    };
    // The numbers in the "Lo Value" and "Hi Value" plugs; 0 and 10 (volts) without them.
    ValueRange LoHiRange() const;
    // The current patch's number as a fraction of that range, limited to 0..1 (0 for an empty
    // range).
    float RangeNormalised() const;

private:
    void StoreValueText(std::string_view text);
    // Listeners hear of a value from the engine, as a change by the system.
    void NotifyEngineValue();
    void SerializeValues(Archive& ar);
    bool InRange(int patch) const { return patch >= 0 && patch < kValueCount; }

    std::vector<int32_t> int_values_;
    std::vector<double> double_values_;
    std::vector<std::string> text_values_;
    bool single_value_ = false;
    bool taking_engine_value_ = false;
    bool learning_midi_ = false;
};

// ---- controls with integer values ----

class Ctl_Combo : public CControl {
    MD_SERIAL_CLASS()

public:
    bool IsAutomatable() const override { return true; }
    // "Appearance" changed: to 0 the choice presentation changed (kChoicesChanged); any other
    // value changes the plugs the container shows.
    void OnPlugChanged(CPlug2* plug) override;
    // Patch evolution breeds its choice.
    bool IsEvolvable() const override { return true; }
};

class Ctl_PushButton : public CControl {
    MD_SERIAL_CLASS()

public:
    DataType GetDataType() const override { return PT_BOOL; }
};

class ui_control2 : public CControl {
    MD_SERIAL_CLASS()

public:
    bool IsAutomatable() const override { return true; }
};

class Ctl_Keyboard : public CControl {
    MD_SERIAL_CLASS()
};

// "Multistage Env": its value, per patch, is the text of the envelope editor's points.
class Ctl_Env_Edit : public CControl {
    MD_SERIAL_CLASS()

public:
    ControlValueKind ValueKind() const override { return ControlValueKind::kText; }
};

class Ctl_FreqAn : public CControl {
    MD_SERIAL_CLASS()
};

class Ctl_FreqResp : public CControl {
    MD_SERIAL_CLASS()
};

class Ctl_SelfDrawing : public CControl {
    MD_SERIAL_CLASS()
};

// ---- controls with floating-point values ----

class Ctl_Slider : public CControl {
    MD_SERIAL_CLASS()

public:
    ControlValueKind ValueKind() const override { return ControlValueKind::kDouble; }
    bool IsAutomatable() const override { return true; }
    // A number maps linearly between "Lo Value" (0) and "Hi Value" (1); the normalised value
    // is limited to 0..1.
    float GetNormalised() const override;
    void SetNormalised(float x) override;
    std::string GetDisplayTextFor(float x) const override;
    // Patch evolution breeds its number, drawn first from "Lo Value" .. "Hi Value".
    bool IsEvolvable() const override { return true; }
    std::pair<double, double> EvolvableRange() const override {
        const ValueRange r = LoHiRange();
        return {r.lo, r.hi};
    }
};

class Ctl_PeakMeter : public CControl {
    MD_SERIAL_CLASS()

public:
    ControlValueKind ValueKind() const override { return ControlValueKind::kDouble; }
    bool IsAutomatable() const override { return true; }
    bool AlwaysReport() const override { return true; }
    // The level the meter shows (0..1), which is its normalised value.
    float displayed_level = 0.0f;
    float GetNormalised() const override;
};

class Ctl_LED : public CControl {
    MD_SERIAL_CLASS()

public:
    ControlValueKind ValueKind() const override { return ControlValueKind::kDouble; }
    bool AlwaysReport() const override { return true; }
    // The level the LED shows (0..1), which is its normalised value.
    float displayed_level = 0.0f;
    float GetNormalised() const override;
};

class Ctl_VoltMeter : public CControl {
    MD_SERIAL_CLASS()

public:
    ControlValueKind ValueKind() const override { return ControlValueKind::kDouble; }
    bool IsAutomatable() const override { return true; }
    bool AlwaysReport() const override { return true; }
};

// ---- controls with text values ----

class Ctl_Text : public CControl {
    MD_SERIAL_CLASS()

public:
    ControlValueKind ValueKind() const override { return ControlValueKind::kText; }
};

// A scrolling text display: its unit appends lines (the MIDI monitor's log).
class Ctl_tty : public CControl {
    MD_SERIAL_CLASS()

public:
    // From the unit (DSP-to-GUI queue): a queue text to append to the display.
    static constexpr int32_t kAppendTextMessage = msg_id("tty");
    // The display keeps about this many bytes: the oldest whole lines go first.
    static constexpr size_t kDisplayLimit = 16384;

    ControlValueKind ValueKind() const override { return ControlValueKind::kText; }

    // GUI thread: kAppendTextMessage appends its text; other messages go to the control.
    void OnUiMessage(int32_t id, my_input_stream* stream) override;
    // GUI thread: appends to the display and tells the listeners (kDisplayTextChanged).
    void AppendDisplayText(std::string_view text);
    const std::string& display_text() const { return display_text_; }

private:
    std::string display_text_;
};

}  // namespace md
