/*
 * Loads and stores the sequencer documents, turns their patterns into timed MIDI bars, and carries
 * out the edits of tempo, song, selection and steps. CPattSeq keeps the shared tempo, song and
 * selection. It reaches the step data only through virtual hooks that CStepSeq2 (note steps) and
 * CDrumSeq (drum masks) override. Every edit ends in Edited, which notifies the listeners and the
 * sequencer parameters. MakePatterns copies the document into a SequencerPatterns, whose BuildBar
 * fills a fixed-size MidiBar without allocating. The parameter maker must be installed before a
 * sequencer is constructed, or that sequencer gets no parameters.
 */
#include "document/sequencer_doc.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace md {

MD_DEFINE_SERIAL_CLASS(CPattSeq, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(CStepSeq2, 1, false, CPattSeq);
MD_DEFINE_SERIAL_CLASS(CDrumSeq, 1, false, CPattSeq);
MD_DEFINE_SERIAL_CLASS(CStepSeq, 1, false, CUG);

namespace {

// A stored element count: refused when negative or when `n` elements of `min_bytes` each
// can't be in the rest of the archive.
void CheckedCount(Archive& ar, int32_t& n, uint64_t min_bytes, const char* what) {
    // The count is written on store too; the range check applies only when loading, where `n` is
    // the value just read.
    ar.Int32(n);
    if (!ar.IsLoading()) return;
    // Widening to 64 bits before multiplying keeps a huge count from overflowing; e.g. 1000 song
    // entries need at least 4000 bytes left, or the load throws.
    if (n < 0 || static_cast<uint64_t>(n) * min_bytes > ar.remaining()) {
        throw ArchiveError(std::string(what) + " count out of range");
    }
}

// A song longer than 100 bars keeps its first 100.
void SerializeSong(Archive& ar, std::vector<int32_t>& song) {
    // On store this is the song's size; on load CheckedCount replaces it with the stored count.
    int32_t n = static_cast<int32_t>(song.size());
    CheckedCount(ar, n, 4, "song");
    if (ar.IsStoring()) {
        for (int32_t& x : song) ar.Int32(x);
        return;
    }
    // Every stored entry is read so the archive stays in step, but only the first kSongLength are
    // kept: a count of 120 reads 120 and keeps 100, while a count of 30 gives a 30-entry song,
    // past which SongEntry reports -1.
    song.assign(static_cast<size_t>(std::min(n, kSongLength)), 0);
    for (int32_t i = 0; i < n; ++i) {
        int32_t x = 0;
        ar.Int32(x);
        if (i < kSongLength) song[static_cast<size_t>(i)] = x;
    }
}

// A step count and the steps; a pattern longer than 32 steps keeps its first 32.
template <class Step, class Each>
void SerializeSteps(Archive& ar, std::vector<Step>& steps, uint64_t step_bytes, Each each) {
    int32_t m = static_cast<int32_t>(steps.size());
    CheckedCount(ar, m, step_bytes, "step");
    if (ar.IsStoring()) {
        for (Step& s : steps) each(s);
        return;
    }
    // Steps past 32 are still read through `each` so the next field starts at the right place;
    // e.g. 40 stored steps are all read and 32 are kept.
    steps.assign(static_cast<size_t>(std::min(m, kSequencerSteps)), Step{});
    for (int32_t i = 0; i < m; ++i) {
        Step s{};
        each(s);
        if (i < kSequencerSteps) steps[static_cast<size_t>(i)] = s;
    }
}

// The field order, the slide flag and the version-14 field must agree with NoteStepBytes, which
// sizes the same record for the count check.
void SerializeNoteStep(Archive& ar, SequencerStep& s, bool with_slide) {
    ar.Int32(s.note);
    ar.Int32(s.velocity);
    ar.Int32(s.modulation);
    ar.Int32(s.spare);
    if (with_slide) ar.Bool32(s.slide);
    if (ar.v() == 14) ar.Int32(s.unused);
}

// The minimum stored size of one note step: four int32 fields make 16 bytes, plus 4 with a slide
// and 4 more in version 14, so at most 24.
uint64_t NoteStepBytes(int32_t v, bool with_slide) {
    return 16 + (with_slide ? 4 : 0) + (v == 14 ? 4 : 0);
}

}  // namespace

void CPattSeq::Serialize(Archive& ar) {
    const int32_t v = ar.v();
    // The base record comes first in every version, and the fields below follow it in this fixed
    // order.
    CControl::Serialize(ar);
    // Archives older than version 18 carry 16 bytes here, which are skipped.
    if (v < 18) ar.Padding(16);
    ar.Int32(unused_setting);
    ar.Float(tempo);
    ar.Bool32(song_mode);
    SerializeSong(ar, song);
    // Only archives from version 25 on store the current pattern; older ones keep the
    // constructor's value, 1.
    if (v >= 25) ar.Int32(current_pattern);
}

void CStepSeq2::Serialize(Archive& ar) {
    CPattSeq::Serialize(ar);
    // Slide flags exist from version 23 on; each of the 32 patterns then stores its own step count
    // followed by its steps.
    const bool with_slide = ar.v() >= 23;
    for (auto& steps : patterns) {
        SerializeSteps(ar, steps, NoteStepBytes(ar.v(), with_slide),
                       [&](SequencerStep& s) { SerializeNoteStep(ar, s, with_slide); });
    }
}

void CDrumSeq::Serialize(Archive& ar) {
    CPattSeq::Serialize(ar);
    for (auto& steps : patterns) {
        // A drum step is one int32 mask, so each step counts as 4 bytes in the count check.
        SerializeSteps(ar, steps, 4, [&](int32_t& mask) { ar.Int32(mask); });
    }
}

void CStepSeq::Serialize(Archive& ar) {
    CUG::Serialize(ar);
    ar.Bytes(display_settings, 16);
    int32_t n = static_cast<int32_t>(patterns.size());
    // In this older layout the pattern count comes before the tempo, and the patterns follow only
    // after it.
    CheckedCount(ar, n, 4, "pattern");
    ar.Float(tempo);
    // This layout has no slides, so a step is 16 bytes, or 20 in version 14.
    const uint64_t step_bytes = NoteStepBytes(ar.v(), false);
    if (ar.IsStoring()) {
        for (auto& steps : patterns) {
            SerializeSteps(ar, steps, step_bytes,
                           [&](SequencerStep& s) { SerializeNoteStep(ar, s, false); });
        }
    } else {
        // Every stored pattern is read so that the song mode and song after them are found, but
        // only the first kSequencerPatterns are kept.
        patterns.clear();
        for (int32_t i = 0; i < n; ++i) {
            std::vector<SequencerStep> steps;
            SerializeSteps(ar, steps, step_bytes,
                           [&](SequencerStep& s) { SerializeNoteStep(ar, s, false); });
            if (i < kSequencerPatterns) patterns.push_back(std::move(steps));
        }
    }
    ar.Bool32(song_mode);
    SerializeSong(ar, song);
}

// ---- built bars ----------------------------------------------------------------------------

namespace {

// Each step lasts six MIDI clocks, so a 16-step pattern spans 96 clocks.
constexpr int kClocksPerStep = 6;
constexpr int kNoteLength = 5;        // clocks from a note-on to its note-off
constexpr int kHeldTail = 7;          // clocks from the last step to a held note's note-off
constexpr int kDrumNoteLength = 1;
// Every drum of a step whose mask has bit 0 (the accent row) set gets this velocity; the others
// get kDrumVelocity.
constexpr int kAccentVelocity = 110;
constexpr int kDrumVelocity = 90;

// Packs a short MIDI message with the status byte lowest, then the two data bytes, each clamped to
// 0..127; e.g. a note-on (0x90) for key 60 at velocity 100 gives 0x643C90.
uint32_t Message(uint32_t status, int d1, int d2) {
    return status | static_cast<uint32_t>(std::clamp(d1, 0, 127)) << 8 |
           static_cast<uint32_t>(std::clamp(d2, 0, 127)) << 16;
}

// Holds the installed maker; until InstallSequencerParameterMaker runs it is null, and
// AddSequencerParameterSet then adds nothing.
SequencerParameterMaker& ParameterMaker() {
    static SequencerParameterMaker maker = nullptr;
    return maker;
}

}  // namespace

// Indexed by mask bit; the accent row's note 0 is never sent, because the drum loops in BuildBar
// start at row 1.
const std::array<DrumRow, kDrumRows> kDrumRowTable = {{
    {0, "Accent", "AC"},      {35, "Kick", "BD"},      {38, "Elec Snare", "SD"},
    {45, "Low tom", "LT"},    {47, "Mid tom", "MT"},   {50, "Hi tom", "HT"},
    {37, "Rim shot", "RS"},   {39, "Clap", "CP"},      {56, "Cow Bell", "CB"},
    {49, "Crash", "CR"},      {51, "Ride", "RD"},      {42, "Closed HH", "CH"},
    {46, "Open HH", "OH"},    {62, "High Conga", "HC"}, {64, "Low Conga", "LC"},
    {54, "Tamb", "TB"},       {75, "Claves", "CL"},
}};

void InstallSequencerParameterMaker(SequencerParameterMaker maker) {
    ParameterMaker() = maker;
}

// Resets the bar for reuse without clearing its event storage; last_clock goes back to 0 so the
// first event's delay is measured from the bar start.
void MidiBar::Clear(int from_pattern) {
    count = 0;
    length = 0;
    last_clock = 0;
    pattern = from_pattern;
}

// Each event stores its distance from the previous one: events at clocks 0, 5 and 6 get delays 0,
// 5 and 1, so callers must add them in non-decreasing clock order.
void MidiBar::Add(int at, uint32_t message) {
    if (count >= kCapacity) return;  // can't happen with 32 steps: see kCapacity
    MidiEvent& e = events[static_cast<size_t>(count++)];
    e.delay = at - last_clock;
    e.zero = 0;
    e.message = message;
    last_clock = at;
}

void SequencerPatterns::BuildBar(int p, MidiBar& bar) const {
    bar.Clear(p);
    // Pattern numbers out of range, -1 included, count as having no steps, and step counts are
    // clamped to 0..32.
    const int n = p >= 0 && p < kSequencerPatterns
                      ? std::clamp(step_counts[static_cast<size_t>(p)], 0, kSequencerSteps)
                      : 0;
    // An absent pattern, or one without steps, plays as an empty bar of one step: a bar of no
    // clocks would never end.
    if (n == 0) {
        bar.length = kClocksPerStep;
        return;
    }
    const auto& pattern_steps = steps[static_cast<size_t>(p)];
    const auto& pattern_masks = masks[static_cast<size_t>(p)];
    if (kind == kDrums) {
        // Each step sends all its note-ons first and then the matching note-offs one clock later;
        // e.g. step 3 with kick and snare sends two note-ons at clock 18 and two note-offs at
        // clock 19.
        for (int i = 0; i < n; ++i) {
            const int t = kClocksPerStep * i;
            const int32_t mask = pattern_masks[static_cast<size_t>(i)];
            // Bit 0 only selects the velocity for every drum of this step; the accent itself never
            // sounds.
            const int velocity = (mask & 1) != 0 ? kAccentVelocity : kDrumVelocity;
            for (int r = 1; r < kDrumRows; ++r) {
                if (mask & (1 << r)) bar.Add(t, Message(0x90, kDrumRowTable[static_cast<size_t>(r)].note, velocity));
            }
            for (int r = 1; r < kDrumRows; ++r) {
                if (mask & (1 << r)) {
                    bar.Add(t + kDrumNoteLength, Message(0x80, kDrumRowTable[static_cast<size_t>(r)].note, velocity));
                }
            }
        }
        bar.length = kClocksPerStep * n;
        return;
    }

    int held = -1;  // the key held by a slide, and its velocity
    int held_velocity = 0;
    bool have_modulation = false;
    int32_t last_modulation = 0;
    for (int i = 0; i < n; ++i) {
        const int t = kClocksPerStep * i;
        const SequencerStep& s = pattern_steps[static_cast<size_t>(i)];
        // The modulation controller (controller 1) is sent at the first step and afterwards only
        // when its value changes.
        if (!have_modulation || s.modulation != last_modulation) {
            bar.Add(t, Message(0xB0, 1, s.modulation));
            have_modulation = true;
            last_modulation = s.modulation;
        }
        if (s.note >= 0) {
            const int key = std::clamp(s.note, 0, 127);
            const int velocity = std::clamp(s.velocity, 0, 127);
            // A step whose key equals the held slide key sends no new note-on, so the note ties
            // across steps; a different key starts first, and the old one ends at the same clock.
            if (held != key) {
                bar.Add(t, Message(0x90, key, velocity));
                // Legato: the previous note ends just after this one starts.
                if (held >= 0) bar.Add(t, Message(0x80, held, held_velocity));
            }
            // A slide keeps the note sounding into the next step; otherwise the note ends five
            // clocks after its start, one clock before the next step.
            if (s.slide) {
                held = key;
                held_velocity = velocity;
            } else {
                bar.Add(t + kNoteLength, Message(0x80, key, velocity));
                held = -1;
            }
        } else if (held >= 0) {
            bar.Add(t, Message(0x80, held, held_velocity));
            held = -1;
        }
    }
    bar.length = kClocksPerStep * n;
    // A slide on the last step ends kHeldTail clocks after that step and stretches the bar to that
    // clock: with 16 steps the note-off lands at 6*15+7 = 97, and the bar is 97 clocks long
    // instead of 96.
    if (held >= 0) {
        const int off = kClocksPerStep * (n - 1) + kHeldTail;
        bar.Add(off, Message(0x80, held, held_velocity));
        bar.length = off;
    }
}

double SequencerPatterns::SamplesPerClock(double sample_rate) const {
    double bpm = static_cast<double>(tempo);
    if (!(bpm >= 1.0)) bpm = 1.0;  // NaN too
    bpm = std::min(bpm, 300.0);
    // At 24 clocks per beat there are bpm*24/60 = bpm*0.4 clocks per second; at 44100 Hz and 120
    // bpm that gives 44100/48 = 918.75 samples per clock.
    return sample_rate / (bpm * 0.4);
}

// ---- the pattern sequencer document -----------------------------------------------------------

CPattSeq::CPattSeq() : song(kSongLength, -1) {
    // A new song plays pattern 1 once and then ends at the -1 in bar 1.
    song[0] = 1;
    AddSequencerParameters({kBpm, kStepCount, kBar, kPattern, kMode, kBeat});
}

void CPattSeq::AddSequencerParameters(std::initializer_list<int> ids) {
    for (int id : ids) AddSequencerParameterSet(id, 1);
}

void CPattSeq::AddSequencerParameterSet(int id, int count) {
    // The maker is looked up only while the sequencer is being constructed.
    const SequencerParameterMaker maker = ParameterMaker();
    if (maker == nullptr) return;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<generic_parameter> p = maker(*this, id, i);
        if (!p) continue;
        // The raw pointer is taken before ownership moves to the object's parameter list; Edited
        // and OnRefresh later notify through it.
        sequencer_parameters_.push_back(p.get());
        AddParameter(std::move(p));
    }
}

void CPattSeq::Edited(bool moved) {
    Notify(seq_notify::kEdited);
    for (generic_parameter* p : sequencer_parameters_) {
        // Parameters that now refer to another step, row or pattern first learn that their data
        // moved, and then get the value change.
        if (moved) p->Notify(param_notify::kOtherData);
        p->Notify(param_notify::kValueChanged, param_notify::kBySystem);
    }
}

int CPattSeq::SongEntry(int bar) const {
    // Bars past a shorter loaded song read as -1, the song's end.
    if (bar < 0 || bar >= static_cast<int>(song.size())) return -1;
    return song[static_cast<size_t>(bar)];
}

int CPattSeq::StepCount(int pattern) const {
    if (pattern < 0 || pattern >= kSequencerPatterns) return 0;
    return PatternSize(pattern);
}

void CPattSeq::SetTempo(float bpm) {
    // NaN and infinities are ignored; other values are clamped to 1..300 bpm.
    if (!std::isfinite(bpm)) return;
    tempo = std::clamp(bpm, 1.0f, 300.0f);
    Edited();
}

void CPattSeq::SetSongMode(bool on) {
    song_mode = on;
    Edited();
}

void CPattSeq::SetPattern(int pattern) {
    // -1 selects no pattern; in song mode writing it also makes the song end at this bar.
    current_pattern = std::clamp(pattern, -1, kSequencerPatterns - 1);
    if (song_mode) {
        // A loaded song can be shorter than current_bar, so it first grows, padded with -1.
        if (static_cast<int>(song.size()) <= current_bar) {
            song.resize(static_cast<size_t>(current_bar) + 1, -1);
        }
        song[static_cast<size_t>(current_bar)] = current_pattern;
    }
    Edited(true);
}

void CPattSeq::SetBar(int bar) {
    current_bar = std::clamp(bar, 0, kSongLength - 1);
    // The bar's song entry becomes the current pattern; past the stored song that is -1, and step
    // edits then do nothing.
    current_pattern = std::clamp(SongEntry(current_bar), -1, kSequencerPatterns - 1);
    Edited(true);
}

void CPattSeq::SetStepCount(int count) {
    if (current_pattern < 0) return;
    ResizePattern(current_pattern, std::clamp(count, 1, kSequencerSteps));
    Edited(true);
}

void CPattSeq::ClearPattern(int pattern) {
    if (pattern < 0 || pattern >= kSequencerPatterns) return;
    ResetPattern(pattern);
    Edited();
}

void CPattSeq::CopyPattern(int from, int first, int last) {
    if (from < 0 || from >= kSequencerPatterns) return;
    first = std::clamp(first, 0, kSequencerPatterns - 1);
    last = std::clamp(last, 0, kSequencerPatterns - 1);
    // The source is skipped so it is never copied onto itself; with first > last nothing is
    // copied, but the listeners are still told.
    for (int p = first; p <= last; ++p) {
        if (p != from) CopyPatternData(from, p);
    }
    Edited();
}

void CPattSeq::OnEngineStart() {
    // Song mode restarts at bar 0 and its pattern; outside song mode the selection is kept.
    if (song_mode) SetBar(0);
}

void CPattSeq::OnRefresh() {
    const int beat = shown_->beat.load(std::memory_order_relaxed);
    const int bar = shown_->song_bar.load(std::memory_order_relaxed);
    bool changed = false;
    // The engine writes the beat as 0 or 100, so the lamp value is 0 or 1.
    const float value = static_cast<float>(beat) * 0.01f;
    if (value != beat_value_) {
        beat_value_ = value;
        changed = true;
    }
    // In song mode the panel follows the bar the engine plays.
    if (song_mode && bar >= 0 && bar < kSongLength && bar != current_bar) {
        current_bar = bar;
        changed = true;
    }
    // Listeners and parameters are told only when the lamp or the followed bar changed, not on
    // every refresh.
    if (!changed) return;
    Notify(seq_notify::kShown);
    for (generic_parameter* p : sequencer_parameters_) {
        p->Notify(param_notify::kValueChanged, param_notify::kBySystem);
    }
}

std::shared_ptr<const SequencerPatterns> CPattSeq::MakePatterns() const {
    auto out = std::make_shared<SequencerPatterns>();
    out->kind = kind();
    out->tempo = tempo;
    out->song_mode = song_mode;
    out->current_pattern = current_pattern;
    out->song.fill(-1);
    // All 100 entries come from SongEntry, which gives -1 past the stored song.
    for (int b = 0; b < kSongLength; ++b) out->song[static_cast<size_t>(b)] = SongEntry(b);
    for (int p = 0; p < kSequencerPatterns; ++p) {
        // Counts are capped at 32 to match the fixed rows that FillPatterns copies into.
        out->step_counts[static_cast<size_t>(p)] = std::min(PatternSize(p), kSequencerSteps);
    }
    // The kind's hook copies steps or masks; entries past a pattern's length keep their defaults.
    FillPatterns(*out);
    return out;
}

// ---- Step Sequencer ----------------------------------------------------------------------------

CStepSeq2::CStepSeq2() {
    // Every pattern starts with 16 default steps (note 48, velocity 100).
    for (auto& steps : patterns) steps.assign(16, SequencerStep{});
    AddSequencerParameters({kStepNum, kNote, kVelocity, kModulation, kSlide});
}

int CStepSeq2::PatternSize(int pattern) const {
    return static_cast<int>(patterns[static_cast<size_t>(pattern)].size());
}

void CStepSeq2::ResizePattern(int pattern, int count) {
    // Growing pads the pattern with default steps; shrinking drops the steps at the end.
    patterns[static_cast<size_t>(pattern)].resize(static_cast<size_t>(count), SequencerStep{});
}

void CStepSeq2::ResetPattern(int pattern) {
    patterns[static_cast<size_t>(pattern)].assign(16, SequencerStep{});
}

void CStepSeq2::CopyPatternData(int from, int to) {
    patterns[static_cast<size_t>(to)] = patterns[static_cast<size_t>(from)];
}

void CStepSeq2::FillPatterns(SequencerPatterns& out) const {
    for (size_t p = 0; p < patterns.size(); ++p) {
        // Capped at 32 so that copy_n stays within the fixed row of `out`.
        const size_t n = std::min<size_t>(patterns[p].size(), kSequencerSteps);
        std::copy_n(patterns[p].begin(), n, out.steps[p].begin());
    }
}

void CStepSeq2::SetStepNumber(int step) {
    current_step = std::clamp(step, 0, kSequencerSteps - 1);
    Edited(true);
}

const SequencerStep* CStepSeq2::CurrentStep() const {
    if (current_pattern < 0 || current_pattern >= kSequencerPatterns) return nullptr;
    const auto& steps = patterns[static_cast<size_t>(current_pattern)];
    if (current_step < 0 || current_step >= static_cast<int>(steps.size())) return nullptr;
    return &steps[static_cast<size_t>(current_step)];
}

SequencerStep* CStepSeq2::EditableStep() {
    // Inherits CurrentStep's checks: null without a current pattern or beyond its steps, so the
    // setters below then do nothing.
    return const_cast<SequencerStep*>(CurrentStep());
}

void CStepSeq2::SetNote(int note) {
    if (SequencerStep* s = EditableStep()) {
        // Notes above 127 become 127, and any negative value becomes -1, the rest marker; e.g. -5
        // gives -1.
        s->note = std::min(note, 127);
        if (s->note < 0) s->note = -1;
        Edited();
    }
}

void CStepSeq2::SetVelocity(int velocity) {
    if (SequencerStep* s = EditableStep()) {
        s->velocity = std::clamp(velocity, 0, 127);
        Edited();
    }
}

void CStepSeq2::SetModulation(int modulation) {
    if (SequencerStep* s = EditableStep()) {
        s->modulation = std::clamp(modulation, 0, 127);
        Edited();
    }
}

void CStepSeq2::SetSlide(bool on) {
    if (SequencerStep* s = EditableStep()) {
        s->slide = on;
        Edited();
    }
}

// ---- Drum Sequencer ----------------------------------------------------------------------------

std::vector<int32_t> CDrumSeq::DefaultPattern() {
    // The bits select rows of kDrumRowTable: bit 1 the kick, bit 2 the snare, bit 12 the open
    // hi-hat row.
    constexpr int32_t kKick = 1 << 1;
    constexpr int32_t kSnare = 1 << 2;
    constexpr int32_t kOpenHat = 1 << 12;
    std::vector<int32_t> steps(16, 0);
    // Kick on steps 0 and 8, kick plus snare on 4 and 12, and open hi-hat on 2, 6, 10 and 14 of a
    // 16-step pattern.
    for (int i : {0, 8}) steps[static_cast<size_t>(i)] = kKick;
    for (int i : {4, 12}) steps[static_cast<size_t>(i)] = kKick | kSnare;
    for (int i : {2, 6, 10, 14}) steps[static_cast<size_t>(i)] = kOpenHat;
    return steps;
}

CDrumSeq::CDrumSeq() {
    for (auto& steps : patterns) steps = DefaultPattern();
    // One "DB" parameter for each step index 0..15 of the current row, and one "BB" parameter for
    // each of the 17 rows, the accent included.
    AddSequencerParameterSet(kDrumStep, 16);
    AddSequencerParameterSet(kDrumRow, kDrumRows);
}

int CDrumSeq::PatternSize(int pattern) const {
    return static_cast<int>(patterns[static_cast<size_t>(pattern)].size());
}

void CDrumSeq::ResizePattern(int pattern, int count) {
    // Steps added by growing are silent (mask 0), unlike ResetPattern, which restores the default
    // pattern.
    patterns[static_cast<size_t>(pattern)].resize(static_cast<size_t>(count), 0);
}

void CDrumSeq::ResetPattern(int pattern) {
    patterns[static_cast<size_t>(pattern)] = DefaultPattern();
}

void CDrumSeq::CopyPatternData(int from, int to) {
    patterns[static_cast<size_t>(to)] = patterns[static_cast<size_t>(from)];
}

void CDrumSeq::FillPatterns(SequencerPatterns& out) const {
    for (size_t p = 0; p < patterns.size(); ++p) {
        const size_t n = std::min<size_t>(patterns[p].size(), kSequencerSteps);
        std::copy_n(patterns[p].begin(), n, out.masks[p].begin());
    }
}

void CDrumSeq::SelectRow(int row) {
    current_row = std::clamp(row, 0, kDrumRows - 1);
    Edited(true);
}

bool CDrumSeq::StepBit(int step) const {
    if (current_pattern < 0 || current_pattern >= kSequencerPatterns) return false;
    const auto& steps = patterns[static_cast<size_t>(current_pattern)];
    if (step < 0 || step >= static_cast<int>(steps.size())) return false;
    // Tests bit current_row of the step's mask; row 0 is the accent.
    return (steps[static_cast<size_t>(step)] >> current_row & 1) != 0;
}

void CDrumSeq::SetStepBit(int step, bool on) {
    if (current_pattern < 0 || current_pattern >= kSequencerPatterns) return;
    auto& steps = patterns[static_cast<size_t>(current_pattern)];
    if (step < 0 || step >= static_cast<int>(steps.size())) return;
    int32_t& mask = steps[static_cast<size_t>(step)];
    // SelectRow keeps current_row in 0..16, so the shift stays inside the int32 mask.
    const int32_t bit = 1 << current_row;
    // Only this row's bit changes; the other drums of the step keep their state.
    mask = on ? (mask | bit) : (mask & ~bit);
    Edited();
}

}  // namespace md
