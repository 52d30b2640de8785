/*
 * Supplies the data-type-dependent defaults of generic_parameter: mapping list, number and bool
 * values onto 0..1 and back, display texts, list bounds, and random filling of gp_array rows for
 * patch evolution. The three local helpers read the meta text through it_enum_list, each building
 * its own list from the text. Values travel only as texts, read through GetValueText and written
 * through SetValueText, so a subclass that supplies those and GetMetaText gets all of this.
 */
#include "parameters/generic_parameter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/it_enum_list.h"
#include "parameters/gp_array.h"

namespace md {

namespace {

// Number of entries the mapping rules count: a range |upper - lower| + 1, a choice list one
// more than its commas after the first character, so that an empty list is one entry.
int EntryCount(std::string_view meta) {
    const it_enum_list list(meta);
    if (list.IsRange()) return list.size();
    int commas = 0;
    // For "a,b,c" the loop finds two commas and returns 3.
    for (size_t i = 1; i < meta.size(); ++i) commas += meta[i] == ',' ? 1 : 0;
    return commas + 1;
}

// Position of the entry whose value is `value`, -1 when none has it.
int PositionOf(std::string_view meta, int32_t value) {
    it_enum_list list(meta);
    if (list.IsRange()) {
        if (!list.IsValidValue(value)) return -1;
        const int64_t offset = int64_t{value} - list.RangeLo();
        return static_cast<int>(offset < 0 ? -offset : offset);
    }
    return list.FindValue(value) ? list.CurrentItem().index : -1;
}

// The entry at `index`; false when there is none.
bool EntryAt(std::string_view meta, int index, it_enum_list::Entry& out) {
    it_enum_list list(meta);
    if (!list.FindIndex(index)) return false;
    out = list.CurrentItem();
    return true;
}

// "nan" and "inf" read as 0: no parameter value is allowed to become one.
double ReadNumber(const std::string& text) {
    // With no end pointer, strtod reads the longest numeric prefix; text with none yields 0.
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace

generic_parameter::~generic_parameter() {
    // Listeners hear kDestroyed while still registered; clearing them first would leave a gp_array
    // pointing at this parameter.
    Notify(param_notify::kDestroyed);
    RemoveAllListeners();
}

visual_object* generic_parameter::CreateEditor() {
    return nullptr;
}

float generic_parameter::GetNormalised() const {
    switch (GetDataType()) {
        case PT_ENUM: {
            const std::string meta = GetMetaText();
            const int n = EntryCount(meta);
            // With fewer than two entries, n - 1 would leave nothing to divide by. With four
            // entries and the value at position 2 the result is 2 / 3, about 0.667; a value not in
            // the list gives position -1, so the result is negative.
            if (n < 2) return 0.0f;
            const int position = PositionOf(meta, ReadDecimalPrefix(GetValueText()));
            return static_cast<float>(position) / static_cast<float>(n - 1);
        }
        case PT_DOUBLE:
            // A number is read as volts on a 0..10 scale, so 2.5 gives 0.25; values outside that
            // scale are not clamped.
            return static_cast<float>(ReadNumber(GetValueText()) * 0.1);
        case PT_BOOL:
            return GetValueText() == "1" ? 1.0f : 0.0f;
        default:
            return 0.0f;
    }
}

void generic_parameter::SetNormalised(float x) {
    switch (GetDataType()) {
        case PT_ENUM: {
            const std::string meta = GetMetaText();
            const double n = EntryCount(meta);
            // Subtracting 0.00001 keeps x = 1 on the last entry: with four entries floor(3.99999)
            // is 3, and x = 0.5 gives floor(1.999995) = 1.
            const double index = std::floor((n - 0.00001) * x);
            it_enum_list::Entry entry;
            // x outside 0..1 (or not a number) selects no entry.
            if (!(index >= 0 && index < n)) return;
            if (EntryAt(meta, static_cast<int>(index), entry)) {
                SetValueText(std::to_string(entry.value));
            }
            return;
        }
        case PT_BOOL:
            // Exactly 0.5 counts as false.
            SetValueText(x > 0.5f ? "1" : "0");
            return;
        default:
            return;
    }
}

void generic_parameter::RandomiseArray(gp_array& a, Rand15& random) {
    if (a.data_type() != PT_DOUBLE) return;
    // Next01 includes both ends, so 0 and 10 can both be drawn.
    for (int i = 0; i < a.size(); ++i) a.SetElement(i, random.Next01() * 10.0);
}

void generic_parameter::RandomiseEvolvable(gp_array& a, Rand15& random) const {
    if (a.data_type() == PT_DOUBLE) {
        const auto [lo, hi] = EvolvableRange();
        for (int i = 0; i < a.size(); ++i) a.SetElement(i, lo + (hi - lo) * random.Next01());
        return;
    }
    if (a.data_type() != PT_ENUM) return;
    const std::string meta = GetMetaText();
    const int n = EntryCount(meta);
    // A choice list always counts at least one entry; this guards a range size below one, which
    // would make the modulo divide by zero.
    if (n <= 0) return;
    it_enum_list::Entry entry;
    for (int i = 0; i < a.size(); ++i) {
        // With three entries, a draw of 32767 gives index 1; the entry's value is stored,
        // saturated to 16 bits by SetElement.
        if (EntryAt(meta, random.Next() % n, entry)) a.SetElement(i, static_cast<int>(entry.value));
    }
}

std::unique_ptr<gp_array> generic_parameter::CreateArray(int count) {
    return std::make_unique<gp_array>(this, GetDataType(), count);
}

std::string generic_parameter::GetDisplayTextFor(float x) const {
    switch (GetDataType()) {
        case PT_ENUM: {
            const std::string meta = GetMetaText();
            const int n = EntryCount(meta);
            // With four entries, x = 0.9 gives trunc(3.6) = 3, and x = 1 gives 4, clamped to the
            // last index 3. A negative or NaN x fails the test below and shows nothing.
            const double scaled = std::trunc(static_cast<double>(n) * x);
            if (!(scaled >= 0)) return {};
            const int index = scaled >= n - 1 ? n - 1 : static_cast<int>(scaled);
            it_enum_list::Entry entry;
            return EntryAt(meta, index, entry) ? entry.text : std::string();
        }
        case PT_BOOL:
            return x > 0.5f ? "true" : "false";
        default:
            return GetValueText();
    }
}

std::string generic_parameter::GetDisplayText() const {
    switch (GetDataType()) {
        case PT_ENUM: {
            const it_enum_list list(GetMetaText());
            const int32_t value = ReadDecimalPrefix(GetValueText());
            // Only a range rejects an unknown value here; for a choice list ValueToText decides
            // what it shows.
            if (list.IsRange() && !list.IsValidValue(value)) return {};
            return list.ValueToText(value);
        }
        case PT_BOOL:
            return GetValueText() == "1" ? "true" : "false";
        default:
            return GetValueText();
    }
}

int generic_parameter::GetListMinimum() const {
    it_enum_list list(GetMetaText());
    list.First();
    return list.IsDone() ? 0 : list.CurrentItem().value;
}

int generic_parameter::GetListMaximum() const {
    it_enum_list list(GetMetaText());
    // A choice list is walked to its final entry, which need not hold the largest value.
    if (list.IsRange()) return list.RangeHi();
    int last = 0;
    for (list.First(); !list.IsDone(); list.Next()) last = list.CurrentItem().value;
    return last;
}

std::string NumberText(double x) {
    // The largest finite double prints 309 integer digits plus sign and six decimals, which 512
    // bytes hold.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", x);
    std::string text(buffer);
    // Otherwise 0.25 prints as 0.250000 and becomes 0.25, and 0 becomes "0." and then "0".
    if (text.find('.') == std::string::npos) return text;  // inf, nan
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace md
