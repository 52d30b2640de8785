/*
 * Maps each sequencer parameter id to a table row (name, data type, meta text and the range used
 * for normalising) and to one field or edit of the CPattSeq owner. Number reads the value,
 * dynamic_casting the owner to the step or drum sequencer for values only those have. SetNumber
 * rounds the value and routes it to the matching edit. The text and normalised accessors all go
 * through these two. When the owner is not the needed sequencer kind, such values read as 0 (or -1
 * for Note), and writes to them are ignored.
 */
#include "parameters/parameter_sequencer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "document/sequencer_doc.h"

namespace md {

namespace {

// lo and hi only bound the normalised mapping; the document's own edits limit the stored values.
struct IdInfo {
    const char* name;
    DataType type;
    const char* meta;
    double lo;
    double hi;
};

// By id (CPattSeq::ParamId).
constexpr std::array<IdInfo, 13> kIds = {{
    {"BPM", PT_FLOAT, "", 1, 300},
    {"StepNum", PT_ENUM, "range 0,99", 0, 31},
    {"StepCount", PT_ENUM, "range 1,32", 1, 32},
    {"Bar", PT_ENUM, "range 0,99", 0, 99},
    {"Pattern", PT_ENUM, "range -1,99", -1, 31},
    {"Note", PT_ENUM, "range -1,127", -1, 127},
    {"Velocity", PT_ENUM, "range 0,127", 0, 127},
    {"Modulation", PT_ENUM, "range 0,127", 0, 127},
    {"Mode", PT_ENUM, "Patt Mode,Song Mode", 0, 1},
    {"Beat", PT_FLOAT, "", 0, 1},
    {"Slide", PT_BOOL, "", 0, 1},
    {"DB", PT_BOOL, "", 0, 1},
    {"BB", PT_BOOL, "", 0, 1},
}};

// Clamps the id so that an out-of-range one reads the first or last row instead of past the array.
const IdInfo& InfoOf(int id) {
    return kIds[static_cast<size_t>(std::clamp<int>(id, 0, static_cast<int>(kIds.size()) - 1))];
}

}  // namespace

parameter_sequencer::parameter_sequencer(CPattSeq& owner, int id, int index)
    : owner_(owner), id_(id), index_(index) {}

std::unique_ptr<generic_parameter> parameter_sequencer::Make(CPattSeq& owner, int id, int index) {
    // Returns null for ids outside the table, so every parameter made has a row.
    if (id < 0 || id >= static_cast<int>(kIds.size())) return nullptr;
    return std::make_unique<parameter_sequencer>(owner, id, index);
}

void InstallSequencerParameters() {
    InstallSequencerParameterMaker(&parameter_sequencer::Make);
}

std::string parameter_sequencer::GetName() const {
    return InfoOf(id_).name;
}

DataType parameter_sequencer::GetDataType() const {
    return InfoOf(id_).type;
}

std::string parameter_sequencer::GetMetaText() const {
    return InfoOf(id_).meta;
}

bool parameter_sequencer::IsValueEditable() const {
    // Beat only shows the engine's beat, and SetNumber ignores it as well.
    return id_ != CPattSeq::kBeat;  // a lamp
}

double parameter_sequencer::Number() const {
    const auto* steps = dynamic_cast<const CStepSeq2*>(&owner_);
    const auto* drums = dynamic_cast<const CDrumSeq*>(&owner_);
    // Null when the owner is not a step sequencer or has no current step; the step values below
    // then read as 0, and Note as -1.
    const SequencerStep* step = steps ? steps->CurrentStep() : nullptr;
    switch (id_) {
        case CPattSeq::kBpm:
            return owner_.tempo;
        case CPattSeq::kStepNum:
            return steps ? steps->current_step : 0;
        case CPattSeq::kStepCount:
            return owner_.StepCount(owner_.current_pattern);
        case CPattSeq::kBar:
            return owner_.current_bar;
        case CPattSeq::kPattern:
            return owner_.current_pattern;
        case CPattSeq::kNote:
            // Any note below -1 reads as -1, the rest value that NoteName shows as "***".
            return step ? std::max(step->note, -1) : -1;
        case CPattSeq::kVelocity:
            return step ? step->velocity : 0;
        case CPattSeq::kModulation:
            return step ? step->modulation : 0;
        case CPattSeq::kMode:
            return owner_.song_mode ? 1 : 0;
        case CPattSeq::kBeat:
            return owner_.beat_value();
        case CPattSeq::kSlide:
            return step && step->slide ? 1 : 0;
        case CPattSeq::kDrumStep:
            return drums && drums->StepBit(index_) ? 1 : 0;
        case CPattSeq::kDrumRow:
            return drums && drums->current_row == index_ ? 1 : 0;
        default:
            return 0;
    }
}

void parameter_sequencer::SetNumber(double x) {
    // NaN and infinity are refused. Clamping to ±1e6 keeps lround's result within int, and 2.5
    // rounds to 3.
    if (!std::isfinite(x)) return;
    auto* steps = dynamic_cast<CStepSeq2*>(&owner_);
    auto* drums = dynamic_cast<CDrumSeq*>(&owner_);
    const int n = static_cast<int>(std::lround(std::clamp(x, -1e6, 1e6)));
    switch (id_) {
        case CPattSeq::kBpm:
            // Only tempo takes the unrounded value, such as 120.5.
            owner_.SetTempo(static_cast<float>(x));
            break;
        case CPattSeq::kStepNum:
            if (steps) steps->SetStepNumber(n);
            break;
        case CPattSeq::kStepCount:
            owner_.SetStepCount(n);
            break;
        case CPattSeq::kBar:
            owner_.SetBar(n);
            break;
        case CPattSeq::kPattern:
            owner_.SetPattern(n);
            break;
        case CPattSeq::kNote:
            if (steps) steps->SetNote(n);
            break;
        case CPattSeq::kVelocity:
            if (steps) steps->SetVelocity(n);
            break;
        case CPattSeq::kModulation:
            if (steps) steps->SetModulation(n);
            break;
        case CPattSeq::kMode:
            // Any non-zero number selects song mode, 2 as well as 1.
            owner_.SetSongMode(n != 0);
            break;
        case CPattSeq::kSlide:
            if (steps) steps->SetSlide(n != 0);
            break;
        case CPattSeq::kDrumStep:
            if (drums) drums->SetStepBit(index_, n != 0);
            break;
        case CPattSeq::kDrumRow:
            // Selecting is all a row button does: setting one off leaves the row selected.
            if (drums && n != 0) drums->SelectRow(index_);
            break;
        default:
            return;  // the lamp is the engine's
    }
    // The document's edit told every sequencer parameter, this one included.
}

std::string parameter_sequencer::NoteName(int key) {
    static constexpr const char* kNames[] = {"C", "C#", "D", "D#", "E", "F",
                                             "F#", "G", "G#", "A", "A#", "B"};
    // Checked first because % and / on a negative key would give a negative index. Otherwise, for
    // example, 13 gives "C#" and octave 1, that is "C#1".
    if (key < 0) return "***";
    return std::string(kNames[key % 12]) + std::to_string(key / 12);
}

std::string parameter_sequencer::GetValueText() const {
    const double x = Number();
    // BPM and Beat keep fractions; every other id is truncated to an integer.
    if (id_ == CPattSeq::kBpm || id_ == CPattSeq::kBeat) return NumberText(x);
    return std::to_string(static_cast<int>(x));
}

std::string parameter_sequencer::GetDisplayText() const {
    const double x = Number();
    switch (id_) {
        case CPattSeq::kBpm: {
            char text[32];
            // For example 120 gives "120.0".
            std::snprintf(text, sizeof text, "%3.1f", x);
            return text;
        }
        case CPattSeq::kNote:
            return NoteName(static_cast<int>(x));
        case CPattSeq::kMode:
            return x != 0 ? "Song Mode" : "Patt Mode";
        case CPattSeq::kSlide:
        case CPattSeq::kDrumStep:
        case CPattSeq::kDrumRow:
            return x != 0 ? "On" : "Off";
        default:
            return GetValueText();
    }
}

void parameter_sequencer::SetValueText(std::string_view text) {
    const std::string s(text);
    // Mode accepts its two list labels; any other text falls through to the number parse.
    if (id_ == CPattSeq::kMode && (s == "Song Mode" || s == "Patt Mode")) {
        SetNumber(s == "Song Mode" ? 1 : 0);
        return;
    }
    // "On" and "Off" are read as 1 and 0 for any id, not only the on/off ones.
    if (s == "On" || s == "Off") {
        SetNumber(s == "On" ? 1 : 0);
        return;
    }
    char* end = nullptr;
    // strtod takes a leading number and ignores what follows, so "64 bpm" gives 64.
    const double x = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return;  // not a number: refused
    SetNumber(x);
}

float parameter_sequencer::GetNormalised() const {
    const IdInfo& info = InfoOf(id_);
    // For example BPM 150.5 gives (150.5 - 1) / 299 = 0.5; values outside lo..hi clamp to 0 or 1.
    return static_cast<float>(std::clamp((Number() - info.lo) / (info.hi - info.lo), 0.0, 1.0));
}

void parameter_sequencer::SetNormalised(float x) {
    const IdInfo& info = InfoOf(id_);
    // For example Note at 0.5 gives -1 + 0.5 * 128 = 63; all ids but BPM are then rounded to whole
    // numbers.
    const double v = info.lo + std::clamp(static_cast<double>(x), 0.0, 1.0) * (info.hi - info.lo);
    SetNumber(id_ == CPattSeq::kBpm ? v : std::round(v));
}

}  // namespace md
