// CControl: a panel control module, holding one value per patch, and the control classes that
// share its record.
//
// A control is also a generic_parameter whose value is its value for the current patch. Its
// listener list is the one of its document object (the Notifier base is shared).
//
// Document side; user-interface thread only.
#pragma once

#include <array>
#include <atomic>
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

// What a measuring module's unit hands its panel display. The unit leaves its newest reading
// here and asks for a refresh; the display shows the reading when the refresh is served. The
// panel elements that show the module register while they exist, so that a unit nobody
// watches (the editor is closed) skips its refresh requests, and the analyser its analyses.
class MeterDisplay {
public:
    // GUI thread: a panel element starts or stops showing the module.
    void Watch() { watchers_.fetch_add(1, std::memory_order_relaxed); }
    void Unwatch() { watchers_.fetch_sub(1, std::memory_order_relaxed); }
    // Any thread.
    bool watched() const { return watchers_.load(std::memory_order_relaxed) > 0; }
    // Audio thread writes, any thread reads: the unit's newest reading (its display value).
    void Publish(float reading) { reading_.store(reading, std::memory_order_relaxed); }
    float reading() const { return reading_.load(std::memory_order_relaxed); }

private:
    std::atomic<int> watchers_{0};
    std::atomic<float> reading_{0.0f};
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

// "Peak Meter": the unit's reading is its display value (Decibel: -100 up to about 97;
// Linear: 100 x the peak); the bar shows it as a fraction of 100.
class Ctl_PeakMeter : public CControl, public MeterDisplay {
    MD_SERIAL_CLASS()

public:
    ControlValueKind ValueKind() const override { return ControlValueKind::kDouble; }
    bool IsAutomatable() const override { return true; }
    bool AlwaysReport() const override { return true; }
    // The level the meter shows (0..1), which is its normalised value.
    float displayed_level = 0.0f;
    float GetNormalised() const override;
    // GUI thread: takes the unit's reading; listeners hear of a change.
    void OnRefresh() override;
};

// "LED Indicator": the unit's reading is 100 (lit) or 0.
class Ctl_LED : public CControl, public MeterDisplay {
    MD_SERIAL_CLASS()

public:
    ControlValueKind ValueKind() const override { return ControlValueKind::kDouble; }
    bool AlwaysReport() const override { return true; }
    // The level the LED shows (0..1), which is its normalised value.
    float displayed_level = 0.0f;
    float GetNormalised() const override;
    void OnRefresh() override;
};

// "Volt Meter": the unit's reading is the running mean (DC) or mean square (AC RMS) in sample
// units; the display shows volts, the square root in AC RMS mode.
class Ctl_VoltMeter : public CControl, public MeterDisplay {
    MD_SERIAL_CLASS()

public:
    ControlValueKind ValueKind() const override { return ControlValueKind::kDouble; }
    bool IsAutomatable() const override { return true; }
    bool AlwaysReport() const override { return true; }
    // The volts a reading stands for in a "Mode" (0 DC, 1 AC RMS).
    static double VoltsOf(float reading, int mode);
    // GUI thread: the volts shown since the last refresh.
    double shown_volts() const { return shown_volts_; }
    void OnRefresh() override;

private:
    double shown_volts_ = 0.0;
};

// ---- controls fed by a measuring unit ----

// "Freq Analyser": the unit's two display arrays. The unit writes them only while `fresh` is
// clear, then sets it and asks for a refresh; the refresh copies them for the panel and clears
// it. So the two threads never touch the arrays at once, and the unit analyses at most once
// per refresh served.
class Ctl_FreqAn : public CControl, public MeterDisplay {
    MD_SERIAL_CLASS()

public:
    static constexpr size_t kLinearPoints = 512;
    static constexpr size_t kLogPoints = 528;
    // The floor of each array: a silent input's value at every point.
    static constexpr float kLinearFloor = 0.08398438f * -11.0f;
    static constexpr float kLogFloor = 1.025390625f * -11.0f;
    // Told to listeners when a new spectrum was taken.
    static constexpr int kSpectrumChanged = 46;
    // The GUI notification kind a panel sends the unit when it starts showing the module
    // (a sleeping analyser captures again).
    static constexpr int kPanelOpened = 20;

    struct Spectrum {
        std::array<float, kLinearPoints> linear;
        std::array<float, kLogPoints> log;
    };
    Ctl_FreqAn();

    // Between the unit and the refresh.
    Spectrum& shared() { return shared_; }
    std::atomic<bool>& fresh() { return fresh_; }

    // GUI thread: the spectrum the panel draws, and the array the "Frequency Scale" choice
    // selects (Linear 0, Log 1).
    const Spectrum& shown() const { return shown_; }
    bool ShowsLog() const;
    void OnRefresh() override;

private:
    Spectrum shared_;
    Spectrum shown_;
    std::atomic<bool> fresh_{false};
};

// "Freq Response Test": no unit work in this runtime; the panel shows an empty response plot.
class Ctl_FreqResp : public CControl {
    MD_SERIAL_CLASS()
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

    // The input state a "Monitor" unit watches (0 stopped, 1 static, 2 streaming; -1 none):
    // written on the audio thread before it asks for a refresh, shown by the panel.
    std::atomic<int> monitored_state{-1};
    // GUI thread: the state shown since the last refresh.
    int shown_state() const { return shown_state_; }
    void OnRefresh() override;

private:
    std::string display_text_;
    int shown_state_ = -1;
};

}  // namespace md
