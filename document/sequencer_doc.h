// The step sequencers' document objects: pattern sequencers (notes or drum masks) and the
// older step sequencer.
//
// A sequencer holds 32 patterns of up to 32 steps and a song of up to 100 bars. A stored
// pattern with more steps is read whole and keeps its first 32, a stored song keeps its first
// 100 entries; a negative count is malformed.
//
// The engine never reads the document itself: after every edit the document makes an
// immutable SequencerPatterns (MakePatterns) and tells its listeners (seq_notify::kEdited);
// the sequencer unit's link publishes that value to the audio thread. What the engine shows
// back (beat lamp, song bar) travels through SequencerShown, a block of atomics the two sides
// share.
//
// Document side; user-interface thread only, except where a member says otherwise.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/control.h"
#include "document/module.h"

namespace md {

inline constexpr int kSequencerPatterns = 32;
inline constexpr int kSequencerSteps = 32;
inline constexpr int kSongLength = 100;
inline constexpr int kDrumRows = 17;  // row 0 is the accent

// Notifications a sequencer document sends its listeners.
namespace seq_notify {
inline constexpr int kEdited = 70;  // patterns, song, tempo or selection changed
inline constexpr int kShown = 71;   // the beat lamp or the song bar the engine shows changed
}  // namespace seq_notify

struct SequencerStep {
    int32_t note = 48;  // below 0: a rest
    int32_t velocity = 100;
    int32_t modulation = 0;
    int32_t spare = 1;  // stored, not used by playback
    bool slide = false;
    int32_t unused = 0;  // only in version 14 files
};

struct DrumRow {
    int note;
    const char* name;
    const char* short_name;
};
// Row r plays when bit r of a step's mask is set; row 0 is the accent (no note).
extern const std::array<DrumRow, kDrumRows> kDrumRowTable;

// One event of a built bar: its distance in MIDI clocks from the previous event of the bar.
struct MidiEvent {
    int32_t delay = 0;
    int32_t zero = 0;
    uint32_t message = 0;
};

// One built bar: its events in time order, its length in clocks and the pattern it was built
// from. Fixed storage, so that building a bar on the audio thread never allocates: a drum
// step sends at most 16 note-ons and 16 note-offs, a note step at most 4 events.
struct MidiBar {
    static constexpr int kCapacity = kSequencerSteps * 2 * (kDrumRows - 1) + 2;

    std::array<MidiEvent, kCapacity> events{};
    int count = 0;
    int length = 0;        // in clocks
    int pattern = -2;      // -2: never built
    int last_clock = 0;    // clock of the last event added, for the next delay

    void Clear(int from_pattern);
    // Appends a message at clock `at` (not before the last event's clock).
    void Add(int at, uint32_t message);
};

// An immutable copy of what playback needs, made on the user-interface thread after each edit
// and read by the audio thread.
struct SequencerPatterns {
    enum Kind { kNotes, kDrums };

    Kind kind = kNotes;
    float tempo = 120.0f;
    bool song_mode = false;
    int current_pattern = 1;
    std::array<int32_t, kSongLength> song{};   // -1 ends the song
    std::array<int32_t, kSequencerPatterns> step_counts{};
    std::array<std::array<SequencerStep, kSequencerSteps>, kSequencerPatterns> steps{};
    std::array<std::array<int32_t, kSequencerSteps>, kSequencerPatterns> masks{};

    // Fills `bar` with pattern p (negative: an empty bar of 6 clocks). Any thread; never
    // allocates.
    void BuildBar(int p, MidiBar& bar) const;
    // Samples per MIDI clock at this tempo (limited to 1 .. 300 beats per minute).
    double SamplesPerClock(double sample_rate) const;
};

// What the engine shows back to the panel. Written on the audio thread, read on the
// user-interface thread, lock-free.
struct SequencerShown {
    std::atomic<int32_t> beat{0};          // 0 or 100
    std::atomic<int32_t> song_bar{-1};     // the song bar now playing (-1: none yet)
    std::atomic<int32_t> playing_pattern{-1};
};

class CPattSeq;
// Makes the generic parameter `id` (index: the step or row of the "DB" / "BB" sets) of a
// sequencer; installed by the parameter library at start-up. Without one a sequencer has no
// sequencer parameters.
using SequencerParameterMaker = std::unique_ptr<generic_parameter> (*)(CPattSeq& seq, int id,
                                                                       int index);
void InstallSequencerParameterMaker(SequencerParameterMaker maker);

// Tempo, song and current pattern, shared by the pattern sequencers.
class CPattSeq : public CControl {
    MD_SERIAL_CLASS()

public:
    // Parameter ids.
    enum ParamId {
        kBpm = 0,
        kStepNum = 1,
        kStepCount = 2,
        kBar = 3,
        kPattern = 4,
        kNote = 5,
        kVelocity = 6,
        kModulation = 7,
        kMode = 8,
        kBeat = 9,
        kSlide = 10,
        kDrumStep = 11,  // "DB", one per step of the current row
        kDrumRow = 12,   // "BB", one per row
    };

    CPattSeq();

    int32_t unused_setting = 0;  // stored, not used
    float tempo = 120.0f;
    bool song_mode = false;
    std::vector<int32_t> song;  // pattern numbers in playing order; -1 ends the song
    int32_t current_pattern = 1;
    int32_t current_bar = 0;

    void Serialize(Archive& ar) override;

    // ---- edits (each one tells the listeners kEdited) ----
    void SetTempo(float bpm);
    void SetSongMode(bool on);
    // Limited to -1 .. 31; in song mode also written into the song at the current bar.
    void SetPattern(int pattern);
    // Limited to 0 .. 99; selects the song's pattern for that bar.
    void SetBar(int bar);
    // The current pattern's step count, limited to 1 .. 32.
    void SetStepCount(int count);
    int StepCount(int pattern) const;
    // Pattern p back to its defaults.
    void ClearPattern(int pattern);
    // Pattern `from` (its step count and every step) copied over patterns first .. last
    // (limited to 0 .. 31).
    void CopyPattern(int from, int first, int last);
    // The song entry of bar b (-1 past the stored song).
    int SongEntry(int bar) const;

    // The engine starts: in song mode the document returns to bar 0 and its pattern. Setup
    // thread.
    void OnEngineStart();

    // The value the panel's "Beat" lamp shows, 0 .. 1.
    float beat_value() const { return beat_value_; }
    // Reads what the engine shows (beat lamp, song bar) and tells listeners kShown when it
    // changed.
    void OnRefresh() override;

    // The block the engine writes what it shows into; made with the document.
    const std::shared_ptr<SequencerShown>& shown() const { return shown_; }

    // What playback needs now, as an immutable value.
    std::shared_ptr<const SequencerPatterns> MakePatterns() const;

protected:
    // Tells the listeners and the sequencer parameters of a change; `moved` when the
    // parameters that act on the current step, row or pattern now stand for other data.
    void Edited(bool moved = false);
    void AddSequencerParameters(std::initializer_list<int> ids);
    void AddSequencerParameterSet(int id, int count);
    // What the kind of sequencer stores per pattern (the base stores no steps).
    virtual SequencerPatterns::Kind kind() const { return SequencerPatterns::kNotes; }
    virtual int PatternSize(int /*pattern*/) const { return 0; }
    virtual void ResizePattern(int /*pattern*/, int /*count*/) {}
    virtual void ResetPattern(int /*pattern*/) {}
    virtual void CopyPatternData(int /*from*/, int /*to*/) {}
    virtual void FillPatterns(SequencerPatterns& /*out*/) const {}

private:
    std::shared_ptr<SequencerShown> shown_ = std::make_shared<SequencerShown>();
    std::vector<generic_parameter*> sequencer_parameters_;  // owned by the object's list
    float beat_value_ = 0.0f;
};

class CStepSeq2 : public CPattSeq {
    MD_SERIAL_CLASS()

public:
    CStepSeq2();

    std::array<std::vector<SequencerStep>, kSequencerPatterns> patterns;
    int32_t current_step = 0;

    void Serialize(Archive& ar) override;

    // The current step number, limited to 0 .. 31.
    void SetStepNumber(int step);
    // The fields of the current step of the current pattern (no effect without a current
    // pattern or beyond its steps).
    const SequencerStep* CurrentStep() const;
    void SetNote(int note);  // below 0: a rest
    void SetVelocity(int velocity);
    void SetModulation(int modulation);
    void SetSlide(bool on);

protected:
    SequencerPatterns::Kind kind() const override { return SequencerPatterns::kNotes; }
    int PatternSize(int pattern) const override;
    void ResizePattern(int pattern, int count) override;
    void ResetPattern(int pattern) override;
    void CopyPatternData(int from, int to) override;
    void FillPatterns(SequencerPatterns& out) const override;

private:
    SequencerStep* EditableStep();
};

class CDrumSeq : public CPattSeq {
    MD_SERIAL_CLASS()

public:
    CDrumSeq();

    // Per step a bit mask of the drums that play (bit r: row r, bit 0 the accent).
    std::array<std::vector<int32_t>, kSequencerPatterns> patterns;
    int32_t current_row = 1;

    void Serialize(Archive& ar) override;

    // The row the "DB" parameters edit, limited to 0 .. 16.
    void SelectRow(int row);
    // Step `step` of the current row in the current pattern on or off.
    void SetStepBit(int step, bool on);
    bool StepBit(int step) const;

    // The default pattern every pattern starts with.
    static std::vector<int32_t> DefaultPattern();

protected:
    SequencerPatterns::Kind kind() const override { return SequencerPatterns::kDrums; }
    int PatternSize(int pattern) const override;
    void ResizePattern(int pattern, int count) override;
    void ResetPattern(int pattern) override;
    void CopyPatternData(int from, int to) override;
    void FillPatterns(SequencerPatterns& out) const override;
};

// The older step sequencer: a stored number of patterns (at most 32 kept), no slides.
class CStepSeq : public CUG {
    MD_SERIAL_CLASS()

public:
    std::vector<uint8_t> display_settings = std::vector<uint8_t>(16);
    float tempo = 120.0f;
    std::vector<std::vector<SequencerStep>> patterns;
    bool song_mode = false;
    std::vector<int32_t> song;

    void Serialize(Archive& ar) override;
};

}  // namespace md
