/*
 * Implements the rules of the GUI-side logic modules. Each type publishes a fixed feature table
 * and, in OnValueChanged or OnSpareChanged, reads what changed and writes the dependent values
 * through the typed getters and setters of its base. Modules that write a value which reports back
 * to them (Image to Frame, Float To Bool, Text To Float) hold a ReentryGuard on their busy flag,
 * so the nested call returns at once. List modules read their choice list through ConnectedList,
 * turn it into values in list order, and map positions to values clamped to 16 bits. System
 * Command2 hands its request to one runner shared by the whole process.
 */
#include "gui/ui_logic_modules.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/it_enum_list.h"
#include "gui/control_panels.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(ui_bitmap_frame, 1, false, CUG_ui);
MD_DEFINE_SERIAL_CLASS(ui_bool_splitter, 1, false, CUG_ui);
MD_DEFINE_SERIAL_CLASS(ui_bools_to_enum, 1, false, CUG_ui);
MD_DEFINE_SERIAL_CLASS(ui_enum_to_bools, 1, false, CUG_ui);
MD_DEFINE_SERIAL_CLASS(ui_float_to_bool, 1, false, CUG_ui);
MD_DEFINE_SERIAL_CLASS(ui_incrementor, 1, false, CUG_ui);
MD_DEFINE_SERIAL_CLASS(ui_incrementor2, 1, false, ui_incrementor);
MD_DEFINE_SERIAL_CLASS(ui_int_to_list, 1, false, CUG_ui);
MD_DEFINE_SERIAL_CLASS(ui_spring, 1, false, CUG_ui);
MD_DEFINE_SERIAL_CLASS(ui_system_command, 1, false, CUG_ui);
MD_DEFINE_SERIAL_CLASS(ui_text_to_float, 1, false, CUG_ui);

namespace {

using plug_flag::kListFromConnection;

// The values of a choice list in list order.
std::vector<int32_t> ListValues(const std::string& meta) {
    std::vector<int32_t> values;
    it_enum_list list(meta);
    // Entries are kept in list order, duplicates included, so a position k always means the k-th
    // entry.
    for (list.First(); !list.IsDone(); list.Next()) values.push_back(list.CurrentItem().value);
    return values;
}

// Automatic decimal places: the shortest text that reads back as the same float.
std::string ShortestText(float v) {
    char buffer[32];
    // std::to_chars for a float with no format gives the shortest text that reads back exactly
    // (0.1f gives "0.1"). It writes no terminator, so result.ptr marks the end; 32 bytes hold any
    // float.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// An int feature value as a list value (16 bits, saturated).
int16_t ToEnum(int32_t v) {
    // Saturates rather than wrapping: 40000 becomes 32767 and -40000 becomes -32768.
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

// ---- Image to Frame -----------------------------------------------------------------------

std::span<const FeatureSpec> ui_bitmap_frame::Table() const {
    // The entry order must match the enum in the header, because the position of an entry is the
    // feature index the rules use.
    static const FeatureSpec kTable[] = {
        {"Animation Position", DR_IN, PT_FLOAT},
        {"Frame Count", DR_IN, PT_INT},
        {"Frame Number", DR_OUT, PT_INT},
    };
    return kTable;
}

// Setting one side writes the other side, which reports back here; the guard ends that second
// call.
void ui_bitmap_frame::OnValueChanged(int index) {
    ReentryGuard guard(busy_);
    if (!guard.entered()) return;
    const int32_t count = GetInt(kFrameCount);
    if (index == kFrameNumber) {
        // A frame count of 0 is treated as 1 so the division stays finite; frame 3 of 4 gives
        // 0.75.
        SetFloat(kPosition, static_cast<float>(GetInt(kFrameNumber)) /
                                static_cast<float>(count == 0 ? 1 : count));
    } else {
        // Rounds half up: position 0.49 with count 10 gives floor(5.4) = 5. A change of the count
        // also lands here and recomputes the frame.
        const double frame = std::floor(static_cast<double>(GetFloat(kPosition)) * count + 0.5);
        // Clamped to the int32 range first, because converting an out-of-range double to an
        // integer is undefined.
        SetInt(kFrameNumber, static_cast<int32_t>(std::clamp(frame, -2147483648.0, 2147483647.0)));
    }
}

// ---- Bool Splitter ------------------------------------------------------------------------

std::span<const FeatureSpec> ui_bool_splitter::Table() const {
    static const FeatureSpec kTable[] = {{"In", DR_IN, PT_BOOL, "", kListFromConnection}};
    return kTable;
}

const FeatureSpec* ui_bool_splitter::SpareSpec() const {
    static const FeatureSpec kSpare{"Spare", DR_OUT, PT_BOOL};
    return &kSpare;
}

// Any change of In is copied to every spare output.
void ui_bool_splitter::OnValueChanged(int /*index*/) {
    const bool in = GetBool(kIn);
    for (int k = 0; k < SpareCount(); ++k) SetSpareBool(k, in);
}

// Only writes In; copying to the other spares is OnValueChanged's work on a change of In.
void ui_bool_splitter::OnSpareChanged(int k) {
    SetBool(kIn, SpareBool(k));
}

// ---- Bools to List ------------------------------------------------------------------------

std::span<const FeatureSpec> ui_bools_to_enum::Table() const {
    static const FeatureSpec kTable[] = {{"Value", DR_OUT, PT_ENUM}};
    return kTable;
}

const FeatureSpec* ui_bools_to_enum::SpareSpec() const {
    static const FeatureSpec kSpare{"Spare", DR_IN, PT_BOOL};
    return &kSpare;
}

void ui_bools_to_enum::OnSpareChanged(int k) {
    // Only a spare that turns on picks an entry; turning one off changes nothing.
    if (!SpareBool(k)) return;
    const std::vector<int32_t> values = ListValues(ConnectedList(kValue));
    // Spares past the end of the list are ignored. With list values 5 and 7, spare 1 gives 7 and
    // spare 2 gives nothing.
    if (k >= static_cast<int>(values.size())) return;
    SetEnum(kValue, ToEnum(values[static_cast<size_t>(k)]));  // unchanged values send nothing
}

// ---- List To Bools ------------------------------------------------------------------------

std::span<const FeatureSpec> ui_enum_to_bools::Table() const {
    static const FeatureSpec kTable[] = {{"List", DR_IN, PT_ENUM, "", kListFromConnection}};
    return kTable;
}

const FeatureSpec* ui_enum_to_bools::SpareSpec() const {
    static const FeatureSpec kSpare{"Spare", DR_OUT, PT_BOOL};
    return &kSpare;
}

void ui_enum_to_bools::OnValueChanged(int /*index*/) {
    // Compares the list value itself with the spare's position k: value 2 turns on spare 2 only
    // and turns all the others off.
    const int list = GetEnum(kList);
    for (int k = 0; k < SpareCount(); ++k) SetSpareBool(k, k == list);
}

void ui_enum_to_bools::OnSpareChanged(int k) {
    // A spare turning on sets the list value to its position; turning off leaves the list as it
    // is.
    if (SpareBool(k)) SetEnum(kList, ToEnum(k));
}

// ---- Float To Bool ------------------------------------------------------------------------

std::span<const FeatureSpec> ui_float_to_bool::Table() const {
    static const FeatureSpec kTable[] = {
        {"In", DR_IN, PT_FLOAT},
        {"Out", DR_OUT, PT_BOOL},
    };
    return kTable;
}

void ui_float_to_bool::OnValueChanged(int index) {
    // Without the guard a small positive input would come back as 10 through "Out".
    ReentryGuard guard(busy_);
    if (!guard.entered()) return;
    if (index == kIn) {
        // Only strictly positive numbers are on; 0 and negatives are off.
        SetBool(kOut, GetFloat(kIn) > 0.0f);
    } else {
        SetFloat(kIn, GetBool(kOut) ? 10.0f : 0.0f);
    }
}

// ---- Increment ----------------------------------------------------------------------------

std::span<const FeatureSpec> ui_incrementor::Table() const {
    static const FeatureSpec kTable[] = {
        {"Value", DR_OUT, PT_ENUM},
        {"Increment", DR_IN, PT_BOOL},
        {"Decrement", DR_IN, PT_BOOL},
        {"Wrap", DR_IN, PT_BOOL},
    };
    return kTable;
}

void ui_incrementor::OnValueChanged(int index) {
    // The buttons act on release: a change to false (a variable reports changes only).
    if (index == kIncrement && !GetBool(kIncrement)) Step(+1);
    if (index == kDecrement && !GetBool(kDecrement)) Step(-1);
}

// Finds the current value's position in the list and moves one step. A value not in the list
// counts as position 0; with duplicates the first match is used.
void ui_incrementor::Step(int direction) {
    const std::vector<int32_t> values = ListValues(ConnectedList(kValue));
    if (values.empty()) return;
    const int n = static_cast<int>(values.size());
    int current = 0;
    for (int i = 0; i < n; ++i) {
        if (values[static_cast<size_t>(i)] == GetEnum(kValue)) {
            current = i;
            break;
        }
    }
    int next = current + direction;
    // With 3 entries at position 2 and a step of +1, Wrap gives 0; otherwise the value stays at 2.
    if (next >= n) next = GetBool(kWrap) ? 0 : n - 1;
    // Stepping down from 0 gives the last entry with Wrap, else stays at 0.
    if (next < 0) next = GetBool(kWrap) ? n - 1 : 0;
    SetEnum(kValue, ToEnum(values[static_cast<size_t>(next)]));
}

// ---- Int to List --------------------------------------------------------------------------

std::span<const FeatureSpec> ui_int_to_list::Table() const {
    static const FeatureSpec kTable[] = {
        {"Out", DR_OUT, PT_ENUM},
        {"In", DR_IN, PT_INT},
    };
    return kTable;
}

void ui_int_to_list::OnValueChanged(int index) {
    // Only a change of In acts; writing Out does not come back into this rule.
    if (index != kIn) return;
    const std::vector<int32_t> values = ListValues(ConnectedList(kOut));
    const int32_t position = GetInt(kIn);
    // A negative position or one past the last entry is ignored. The position counts entries in
    // list order and is not a list value.
    if (position < 0 || position >= static_cast<int32_t>(values.size())) return;
    SetEnum(kOut, ToEnum(values[static_cast<size_t>(position)]));
}

// ---- Spring -------------------------------------------------------------------------------

std::span<const FeatureSpec> ui_spring::Table() const {
    static const FeatureSpec kTable[] = {
        {"Normalised Value", DR_OUT, PT_FLOAT},
        {"Mouse Down", DR_IN, PT_BOOL},
        {"Reset Value", DR_IN, PT_FLOAT},
    };
    return kTable;
}

void ui_spring::OnValueChanged(int index) {
    // Pressing the mouse does nothing; only the change to not pressed writes the reset value.
    if (index == kMouseDown && !GetBool(kMouseDown)) SetFloat(kValue, GetFloat(kResetValue));
}

// ---- System Command2 ----------------------------------------------------------------------

namespace {
// A function-local static: one runner for all System Command2 modules, made on first use.
ui_system_command::Runner& CommandRunner() {
    static ui_system_command::Runner runner;
    return runner;
}
}  // namespace

void ui_system_command::SetRunner(Runner runner) {
    CommandRunner() = std::move(runner);
}

std::span<const FeatureSpec> ui_system_command::Table() const {
    static const FeatureSpec kTable[] = {
        {"Trigger", DR_IN, PT_BOOL},
        {"Command", DR_IN, PT_ENUM, ",edit,explore,find,open,print,properties"},
        {"Filename", DR_IN, PT_TEXT},
    };
    return kTable;
}

void ui_system_command::OnValueChanged(int index) {
    if (index != kTrigger) return;
    const bool now = GetBool(kTrigger);
    // Acts on the rising edge only. trigger_was_ is updated on every change, even without a
    // runner, so the next edge is judged against the latest state.
    const bool rose = now && !trigger_was_;
    trigger_was_ = now;
    if (!rose || !CommandRunner()) return;
    const std::string verb =
        it_enum_list(Table()[kCommand].meta).ValueToText(GetEnum(kCommand));
    CommandRunner()(*this, verb, GetText(kFilename));
}

// ---- Text To Float ------------------------------------------------------------------------

std::span<const FeatureSpec> ui_text_to_float::Table() const {
    static const FeatureSpec kTable[] = {
        {"Value", DR_IN, PT_FLOAT},
        {"Text", DR_IN, PT_TEXT},
        {"Decimal Places", DR_IN, PT_ENUM, "<auto>=-1,0,1,2,3,4,5,6,7,8,9,10"},
    };
    return kTable;
}

void ui_text_to_float::OnValueChanged(int index) {
    // Without the guard, writing the text would report back as a change of Text and reparse it
    // into Value, rounding the value to the shown decimals (1.2345 with 2 places would become
    // 1.23).
    ReentryGuard guard(busy_);
    if (!guard.entered()) return;
    if (index == kText) {
        // A text that is not a number reads as 0, as an empty one does.
        SetFloat(kValue, std::strtof(GetText(kText).c_str(), nullptr));
        return;
    }
    // A change of Value or of Decimal Places rewrites the text; the entry -1 asks for the shortest
    // exact text.
    const int decimals = GetEnum(kDecimalPlaces);
    SetText(kText, decimals < 0 ? ShortestText(GetFloat(kValue))
                                : FormatNumber(GetFloat(kValue), decimals));
}

}  // namespace md
