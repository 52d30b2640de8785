/*
 * Holds the values of panel controls, one slot per patch in arrays of kValueCount entries of the
 * kind ValueKind() names, and moves them between unit messages, text conversions and the archive.
 * Reads and writes go through ValueAt and SetValueAt: a read out of range gives a default, writes
 * are filtered by kind and by InRange, and a single-value control writes every slot at once. MIDI
 * settings and ranges live in named plugs and are parsed from their text on each call. Measuring
 * controls poll in OnRefresh and notify only when what they show changes; the spectrum analyser
 * copies a shared buffer under an atomic flag.
 */
#include "document/control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "document/container.h"
#include "document/it_enum_list.h"
#include "parameters/patch_manager.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(CControl, 1, false, CUG);
MD_DEFINE_SERIAL_CLASS(Ctl_Combo, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(Ctl_PushButton, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(ui_control2, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(Ctl_Keyboard, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(Ctl_Env_Edit, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(Ctl_FreqAn, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(Ctl_FreqResp, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(Ctl_SelfDrawing, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(Ctl_Slider, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(Ctl_PeakMeter, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(Ctl_LED, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(Ctl_VoltMeter, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(Ctl_Text, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(Ctl_tty, 1, false, CControl);

namespace {

// Negative or too large patches, and arrays never written, read as T{}: 0, 0.0 or an empty string.
template <class T>
T ValueAt(const std::vector<T>& values, int patch) {
    return patch >= 0 && static_cast<size_t>(patch) < values.size() ? values[patch] : T{};
}

// Sets one patch, or every patch of a single-value control; the array is made on first use.
template <class T>
void SetValueAt(std::vector<T>& values, int patch, T value, bool all) {
    // The array gets its full size on first write, so indexing by a checked patch stays in bounds.
    // Example: a single-value control writing 7 to patch 5 stores 7 in every slot.
    if (values.empty()) values.resize(CControl::kValueCount);
    if (all) {
        std::fill(values.begin(), values.end(), value);
    } else {
        values[static_cast<size_t>(patch)] = std::move(value);
    }
}

// Reads `n` numbers into 128 slots (values beyond 128 are read and dropped), or writes them.
template <class T, class Read>
void SerializeNumbers(Archive& ar, std::vector<T>& values, int32_t n, Read read) {
    // Loading resets every slot to T{} first, so slots beyond n stay default. Example: n of 130
    // reads all 130 numbers to keep the archive in step and keeps the first kValueCount.
    if (ar.IsLoading()) {
        values.assign(CControl::kValueCount, T{});
        for (int32_t i = 0; i < n; ++i) {
            T x{};
            read(x);
            if (i < CControl::kValueCount) values[static_cast<size_t>(i)] = x;
        }
        return;
    }
    // Storing writes n numbers through the same callback, unwritten slots as T{}.
    for (int32_t i = 0; i < n; ++i) {
        T x = ValueAt(values, i);
        read(x);
    }
}

}  // namespace

CControl::~CControl() = default;

int32_t CControl::IntValue(int patch) const {
    return ValueAt(int_values_, patch);
}
double CControl::DoubleValue(int patch) const {
    return ValueAt(double_values_, patch);
}

// Absent slots return a function-level static empty string, so the returned reference stays valid
// after the call.
const std::string& CControl::TextValue(int patch) const {
    static const std::string empty;
    return InRange(patch) && static_cast<size_t>(patch) < text_values_.size()
               ? text_values_[static_cast<size_t>(patch)]
               : empty;
}

// Calls for another kind or a patch out of range are ignored without notice; callers notify on
// their own.
void CControl::SetIntValue(int patch, int32_t value) {
    if (ValueKind() == ControlValueKind::kInteger && InRange(patch)) {
        SetValueAt(int_values_, patch, value, single_value_);
    }
}

void CControl::SetDoubleValue(int patch, double value) {
    if (ValueKind() == ControlValueKind::kDouble && InRange(patch)) {
        SetValueAt(double_values_, patch, value, single_value_);
    }
}

void CControl::SetTextValue(int patch, std::string value) {
    if (ValueKind() == ControlValueKind::kText && InRange(patch)) {
        SetValueAt(text_values_, patch, std::move(value), single_value_);
    }
}

// Only the nearest enclosing container that owns memory counts; 0 when none does.
int CControl::CurrentPatch() const {
    for (const CContainer* c = parent(); c != nullptr; c = c->parent()) {
        if (const CPatchManager* pm = c->patch_manager()) return pm->current_patch();
    }
    return 0;
}

// Without the plug the control follows program changes.
bool CControl::IgnoresProgramChange() const {
    const CPlug2* p = FindPlug("Ignore Program Change");
    return p != nullptr && ReadDecimalPrefix(p->value()) != 0;
}

// The patch number is not used, since observers read the current patch themselves. Only per-patch
// controls not told to ignore program changes notify.
void CControl::SelectPatch(int /*patch*/) {
    if (IsPerPatch() && !IgnoresProgramChange()) {
        Notify(param_notify::kValueChanged, param_notify::kBySystem);
    }
}

// Writes the value of ValueSlot() in the kind's stream form: an integer via write_int, a double as
// its raw bytes, text via write_text.
void CControl::WriteValue(my_output_stream& out) const {
    const int slot = ValueSlot();
    switch (ValueKind()) {
        case ControlValueKind::kInteger:
            out.write_int(IntValue(slot));
            return;
        case ControlValueKind::kDouble: {
            const double v = DoubleValue(slot);
            out.write(&v, sizeof v);
            return;
        }
        case ControlValueKind::kText:
            out.write_text(TextValue(slot));
            return;
    }
}

void CControl::OnUiMessage(int32_t id, my_input_stream* stream) {
    // A learn reply carries the controller first and the number second. Learning ends before the
    // plugs are set, and the two setters send their own notifications before kMidiLearnChanged.
    if (id == kLearnedMessage && stream != nullptr) {
        const int32_t controller = stream->read_int();
        const int32_t number = stream->read_int();
        learning_midi_ = false;
        // The unit already answers to it; telling it again re-registers it in place.
        SetMidiNrpn(number);
        SetMidiController(controller);
        Notify(param_notify::kMidiLearnChanged);
        return;
    }
    // Any other message, or a missing stream, is dropped.
    if (id != kValueMessage || stream == nullptr) return;
    stream->read_byte();  // the unit sends edits only
    const int slot = ValueSlot();
    switch (ValueKind()) {
        case ControlValueKind::kInteger:
            SetIntValue(slot, stream->read_int());
            break;
        case ControlValueKind::kDouble: {
            double v = 0.0;
            // A nonzero result from read or a non-finite number drops the whole message: nothing
            // is stored or notified.
            if (stream->read(&v, sizeof v) != 0 || !std::isfinite(v)) return;
            SetDoubleValue(slot, v);
            break;
        }
        case ControlValueKind::kText: {
            std::string text;
            if (!stream->read_text(text)) return;
            SetTextValue(slot, std::move(text));
            break;
        }
    }
    // Sent through NotifyEngineValue, so observers can tell the change came from the unit.
    NotifyEngineValue();
}

// Only the append message is handled here; every other id takes the base path.
void Ctl_tty::OnUiMessage(int32_t id, my_input_stream* stream) {
    if (id != kAppendTextMessage) {
        CControl::OnUiMessage(id, stream);
        return;
    }
    std::string text;
    if (stream == nullptr || !stream->read_text(text)) return;
    AppendDisplayText(text);
}

// Trimming cuts at the first newline at or after the excess. Example: text 5 characters over the
// limit with that newline at index 12 loses characters 0 to 12; with no such newline the whole
// text is cleared, so the result can be well under the limit.
void Ctl_tty::AppendDisplayText(std::string_view text) {
    display_text_.append(text);
    if (display_text_.size() > kDisplayLimit) {
        // Drop whole lines from the front, so that the display never starts mid-line.
        size_t cut = display_text_.size() - kDisplayLimit;
        const size_t line_end = display_text_.find('\n', cut);
        cut = line_end == std::string::npos ? display_text_.size() : line_end + 1;
        display_text_.erase(0, cut);
    }
    Notify(doc_notify::kDisplayTextChanged);
}

// taking_engine_value_ is true only while observers run, telling them the value came from the
// engine rather than a user edit.
void CControl::NotifyEngineValue() {
    taking_engine_value_ = true;
    Notify(param_notify::kValueChanged, param_notify::kBySystem);
    taking_engine_value_ = false;
}

std::string CControl::GetValueText() const {
    return ValueTextOf(ValueSlot());
}

// A slot that is absent gives 0, 0 formatted by NumberText, or empty text.
std::string CControl::ValueTextOf(int patch) const {
    switch (ValueKind()) {
        case ControlValueKind::kInteger:
            return std::to_string(IntValue(patch));
        case ControlValueKind::kDouble:
            return NumberText(DoubleValue(patch));
        case ControlValueKind::kText:
            return TextValue(patch);
    }
    return {};
}

void CControl::StoreValueText(std::string_view text) {
    SetValueTextOf(ValueSlot(), text);
}

// Integer text goes through ReadDecimalPrefix and double text through strtod, which reads the
// leading number: 2.5dB stores 2.5, text without a number stores 0.0.
void CControl::SetValueTextOf(int patch, std::string_view text) {
    switch (ValueKind()) {
        case ControlValueKind::kInteger:
            SetIntValue(patch, ReadDecimalPrefix(text));
            return;
        case ControlValueKind::kDouble:
            SetDoubleValue(patch, std::strtod(std::string(text).c_str(), nullptr));
            return;
        case ControlValueKind::kText:
            SetTextValue(patch, std::string(text));
            return;
    }
}

// User edits notify as kByUser; SetValueTextFromEngine stores the same way but notifies as from
// the engine.
void CControl::SetValueText(std::string_view text) {
    StoreValueText(text);
    Notify(param_notify::kValueChanged, param_notify::kByUser);
}

void CControl::SetValueTextFromEngine(std::string_view text) {
    StoreValueText(text);
    NotifyEngineValue();
}

// Integer values are reported as an enumeration; PT_ENUM is also the fallback.
DataType CControl::GetDataType() const {
    switch (ValueKind()) {
        case ControlValueKind::kInteger:
            return PT_ENUM;
        case ControlValueKind::kDouble:
            return PT_DOUBLE;
        case ControlValueKind::kText:
            return PT_TEXT;
    }
    return PT_ENUM;
}

// Only enumerations have meta text, taken from the first output plug of enum type that is not on
// the GUI side; empty when there is none.
std::string CControl::GetMetaText() const {
    if (GetDataType() != PT_ENUM) return {};
    for (const auto& p : plugs()) {
        if (p->GetDirection() == DR_OUT && p->GetDataType() == PT_ENUM && !p->IsGuiSide()) {
            return p->GetMetaText();
        }
    }
    return {};
}

// -1 marks a control without the plug; the same holds for the NRPN below.
int CControl::GetMidiController() const {
    const CPlug2* p = FindPlug("MIDI Controller ID");
    return p != nullptr ? ReadDecimalPrefix(p->value()) : -1;
}

int CControl::GetMidiNrpn() const {
    const CPlug2* p = FindPlug("MIDI NRPN");
    return p != nullptr ? ReadDecimalPrefix(p->value()) : -1;
}

void CControl::SetMidiController(int controller) {
    CPlug2* p = FindPlug("MIDI Controller ID");
    if (p == nullptr) return;
    p->SetValueText(std::to_string(controller));
    Notify(param_notify::kMidiControllerChanged);
}

// Learning needs the controller plug, since a learned controller is stored there.
bool CControl::CanLearnMidi() const {
    return FindPlug("MIDI Controller ID") != nullptr;
}

void CControl::StartMidiLearn() {
    if (!CanLearnMidi()) return;
    learning_midi_ = true;
    Notify(param_notify::kMidiLearnChanged);
}

void CControl::SetMidiNrpn(int nrpn) {
    CPlug2* p = FindPlug("MIDI NRPN");
    if (p == nullptr) return;
    p->SetValueText(std::to_string(nrpn));
    Notify(param_notify::kMidiNrpnChanged);
}

// The fallback applies only when the plug is missing; a plug whose text holds no number gives 0.0.
double CControl::PlugNumber(std::string_view name, double fallback) const {
    const CPlug2* p = FindPlug(name);
    return p != nullptr ? std::strtod(p->value().c_str(), nullptr) : fallback;
}

// Without the plugs the range is 0 to 10.
CControl::ValueRange CControl::LoHiRange() const {
    return {PlugNumber("Lo Value", 0.0), PlugNumber("Hi Value", 10.0)};
}

// Example: range 0 to 10 with value 2.5 gives 0.25 and value 12 clamps to 1; a reversed range 10
// to 0 with 2.5 gives 0.75. An infinite range can make x NaN, which reads as 0.
float CControl::RangeNormalised() const {
    const ValueRange r = LoHiRange();
    if (r.hi == r.lo) return 0.0f;  // every value is both ends: no position to report
    const double x = (DoubleValue(ValueSlot()) - r.lo) / (r.hi - r.lo);
    if (std::isnan(x)) return 0.0f;
    return static_cast<float>(std::clamp(x, 0.0, 1.0));
}

// The base sees the plug first. Appearance 0 changes only the choice list; any other appearance is
// reported through the parent container, and without a parent nothing is sent.
void Ctl_Combo::OnPlugChanged(CPlug2* plug) {
    CControl::OnPlugChanged(plug);
    if (plug == nullptr || plug->GetName() != "Appearance") return;
    if (ReadDecimalPrefix(plug->value()) == 0) {
        Notify(param_notify::kChoicesChanged);
    } else if (CContainer* c = parent()) {
        c->Notify(doc_notify::kPlugsChanged);
    }
}

float Ctl_Slider::GetNormalised() const {
    if (GetDataType() != PT_DOUBLE) return CControl::GetNormalised();
    return RangeNormalised();
}

// Non-double sliders use the base mapping. Example: range 0 to 10 and x 0.25 stores 2.5; x is not
// clamped, so 1.5 would store 15.
void Ctl_Slider::SetNormalised(float x) {
    if (GetDataType() != PT_DOUBLE) {
        CControl::SetNormalised(x);
        return;
    }
    const ValueRange r = LoHiRange();
    SetDoubleValue(ValueSlot(), r.lo + (r.hi - r.lo) * x);
    Notify(param_notify::kValueChanged, param_notify::kByUser);
}

std::string Ctl_Slider::GetDisplayTextFor(float x) const {
    if (GetDataType() != PT_DOUBLE) return CControl::GetDisplayTextFor(x);
    const ValueRange r = LoHiRange();
    const auto lo = static_cast<float>(r.lo);
    const auto hi = static_cast<float>(r.hi);
    const float v = lo + (hi - lo) * x;  // in 32-bit float, as the readout shows it
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
    return text;
}

// Double meters show the level kept by OnRefresh, not the stored control value; the LED below does
// the same.
float Ctl_PeakMeter::GetNormalised() const {
    return GetDataType() == PT_DOUBLE ? displayed_level : CControl::GetNormalised();
}

float Ctl_LED::GetNormalised() const {
    return GetDataType() == PT_DOUBLE ? displayed_level : CControl::GetNormalised();
}

// ---- controls fed by a measuring unit ----

namespace {

// A meter display value (0..100) as a fraction; NaN shows nothing.
float DisplayFraction(float value) {
    // Example: 50 gives 0.5, 150 is capped at 1, and -5 or NaN give 0 because the comparison
    // fails.
    const float x = value * 0.01f;
    return x > 0.0f ? std::min(x, 1.0f) : 0.0f;
}

}  // namespace

// Notifies only when the shown fraction changes, so a steady or NaN reading sends nothing after
// the first time.
void Ctl_PeakMeter::OnRefresh() {
    const float level = DisplayFraction(reading());
    if (level == displayed_level) return;
    displayed_level = level;
    Notify(param_notify::kValueChanged, param_notify::kBySystem);
}

void Ctl_LED::OnRefresh() {
    const float level = DisplayFraction(reading());
    if (level == displayed_level) return;
    displayed_level = level;
    Notify(param_notify::kValueChanged, param_notify::kBySystem);
}

// Mode 1 treats the reading as a mean square: 0.25 gives the root 0.5 times 10, 5 volts, and
// non-positive readings give 0. Any other mode scales linearly: 0.25 gives 2.5.
double Ctl_VoltMeter::VoltsOf(float reading, int mode) {
    const double v = reading;
    if (mode == 1) return v > 0.0 ? std::sqrt(v) * 10.0 : 0.0;  // the root of the mean square
    return v * 10.0;
}

void Ctl_VoltMeter::OnRefresh() {
    // The mode text is truncated to an int, so 1.9 counts as mode 1.
    const double volts = VoltsOf(reading(), static_cast<int>(PlugNumber("Mode", 0.0)));
    if (volts == shown_volts_) return;
    shown_volts_ = volts;
    Notify(param_notify::kValueChanged, param_notify::kBySystem);
}

// Both spectra start at their floor values and the shown copy starts equal to them.
Ctl_FreqAn::Ctl_FreqAn() {
    shared_.linear.fill(kLinearFloor);
    shared_.log.fill(kLogFloor);
    shown_ = shared_;
}

// Log scale unless the plug holds 0, and also when the plug is missing.
bool Ctl_FreqAn::ShowsLog() const {
    return PlugNumber("Frequency Scale", 1.0) != 0.0;
}

void Ctl_FreqAn::OnRefresh() {
    // The acquire load makes the data written before the flag was set visible to the copy. Without
    // a fresh flag nothing is copied or notified, and the flag is cleared only after the copy.
    if (!fresh_.load(std::memory_order_acquire)) return;
    shown_ = shared_;
    fresh_.store(false, std::memory_order_release);  // the unit may write the next one
    Notify(kSpectrumChanged);
}

void Ctl_tty::OnRefresh() {
    // Notifies only when the monitored state number changes.
    const int state = monitored_state.load(std::memory_order_relaxed);
    if (state == shown_state_) return;
    shown_state_ = state;
    Notify(doc_notify::kDisplayTextChanged);
}

void CControl::SerializeValues(Archive& ar) {
    const ControlValueKind kind = ValueKind();
    // Writes a count of 1 for a single-value control, else kValueCount; a negative count read is
    // rejected.
    int32_t n = single_value_ ? 1 : kValueCount;
    ar.Int32(n);
    if (ar.IsLoading() && n < 0) throw ArchiveError("negative value count of a control");

    if (kind == ControlValueKind::kText) {
        // The text array carries its own count, which is the one that counts.
        std::vector<std::string> texts;
        if (ar.IsStoring()) {
            for (int i = 0; i < n; ++i) texts.push_back(TextValue(i));
        }
        ar.TextArray(texts);
        if (ar.IsLoading()) {
            // More than kValueCount texts are cut. Exactly one makes a single-value control whose
            // text fills every slot; three texts fill slots 0 to 2 and leave the rest empty.
            if (texts.size() > static_cast<size_t>(kValueCount)) texts.resize(kValueCount);
            single_value_ = texts.size() == 1;
            texts.resize(kValueCount, single_value_ ? texts.front() : std::string());
            text_values_ = std::move(texts);
        }
        return;
    }

    const size_t size = kind == ControlValueKind::kDouble ? 8 : 4;
    // Checks before reading that n values of 4 or 8 bytes fit in what is left, so an oversized
    // count fails at once; the 64-bit product cannot overflow for any int32 count.
    if (ar.IsLoading() && static_cast<uint64_t>(n) * size > ar.remaining()) {
        throw ArchiveError("value count of a control out of range");
    }
    if (kind == ControlValueKind::kDouble) {
        SerializeNumbers(ar, double_values_, n, [&ar](double& x) { ar.Double(x); });
    } else {
        SerializeNumbers(ar, int_values_, n, [&ar](int32_t& x) { ar.Int32(x); });
    }
    // After loading, a count of 1 copies slot 0 into every slot; a count of 0 leaves all slots at
    // zero and the control per-patch.
    if (ar.IsLoading()) {
        single_value_ = n == 1;
        if (single_value_) {
            if (kind == ControlValueKind::kDouble) {
                std::fill(double_values_.begin(), double_values_.end(), double_values_[0]);
            } else {
                std::fill(int_values_.begin(), int_values_.end(), int_values_[0]);
            }
        }
    }
}

// Base data first, then from version 19 the values, preceded from 84 by control_setting, then the
// panel rect and, from 61, the hint; storing and loading follow the same order.
void CControl::Serialize(Archive& ar) {
    const int32_t v = ar.v();
    CUG::Serialize(ar);
    if (v > 18) {
        if (v > 83) ar.Int32(control_setting);
        SerializeValues(ar);
    }
    ar.RectValue(panel_rect);
    if (v >= 61) ar.Text(hint);
}

}  // namespace md
