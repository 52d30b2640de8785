// "Step Sequencer" and "Drum Sequencer" (ug_step_sequencer): plays the patterns of its
// document (a CPattSeq) as MIDI, one bar at a time, clocked by its own tempo, by MIDI clock
// arriving at "MIDI In", or by the plug-in host's musical position.
//
// The document never touches the unit: after each edit it makes an immutable copy of the
// patterns, which the link here publishes (GUI thread); the unit takes the newest copy at each
// clock (lock-free, no allocation) and builds its bars from it into storage of its own. A new
// copy takes effect on tempo at once and on the notes at the next bar, so an edit never cuts
// a bar in two. What the unit shows back (beat lamp, song bar) goes through the document's
// SequencerShown atomics and a refresh request.
//
// "Clock Sync": "Internal" ticks at the document's tempo; "MIDI In" ticks on each MIDI clock
// (0xF8) between Start/Continue and Stop; "Host" ticks on the samples where the host's
// position in quarter notes times 24 crosses a whole clock, and takes its place in the bar
// from the host's bar start, so a transport started mid-bar starts mid-pattern. Without host
// time, or while the host's transport is stopped, it holds: no clocks, and the notes it
// sounds are released.
//
// Threads: ListInterface, Open and Close at setup (engine not processing); the link's
// notifications on the user-interface thread; everything else on the audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "document/sequencer_doc.h"
#include "engine/published.h"
#include "modules/control.h"

namespace md {

class HostServices;
class MdApplication;

// What a sequencer document shares with its unit: the newest patterns.
struct SequencerLink {
    Published<SequencerPatterns> patterns;
};

class ug_step_sequencer : public ug_control {
public:
    enum { pn_channel, pn_midi_in, pn_ignore_program_change, pn_midi_out, pn_clock_sync };
    enum ClockSync : int16_t { kInternal = 0, kMidiIn = 1, kHost = 2 };
    static constexpr int kNotSounding = 9999;

    ug_step_sequencer();
    ~ug_step_sequencer() override;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Takes the document's patterns, plays the first bar's position and starts the clock of
    // the chosen kind.
    void Open() override;
    void Close() override;
    // MIDI at "MIDI In": clock messages (with "MIDI In" sync) and the transposition.
    void HandleEvent(UEvent* e) override;

    // For tests and the panel: the transposition in semitones and the beat lamp (0 or 100).
    int transposition() const { return transposition_; }
    int beat() const { return beat_; }

private:
    class GuiLink;

    struct Cursor {
        const MidiBar* bar = nullptr;
        int next = 0;   // the next event
        int count = 0;  // clocks counted since the last event
        bool HasEvents() const { return bar != nullptr && next < bar->count; }
    };

    // Takes a newer copy of the patterns when there is one: tempo follows at once, the bars
    // are rebuilt at the next bar.
    void TakeNewestPatterns();
    void NextBar();
    // One MIDI clock at time t: the bar's events due, the beat lamp, the next bar.
    void ClockTick(uint32_t t);
    // Moves through `clocks` clocks of the current bar without sending (a host transport that
    // starts mid-bar).
    void SkipClocks(int clocks);
    void StartInternal();
    void InternalTick();
    void ProcessHost(int offset, int count);
    void SendEvent(uint32_t t, uint32_t message);
    void ReleaseSounding(uint32_t t);
    void SetBeat(int beat);
    void RequestShow();

    int16_t clock_sync_ = kInternal;

    std::shared_ptr<SequencerLink> link_;
    std::shared_ptr<SequencerShown> shown_;
    const Published<SequencerPatterns>::Version* held_ = nullptr;
    const SequencerPatterns* patterns_ = nullptr;
    std::unique_ptr<GuiLink> gui_link_;
    MdApplication* app_ = nullptr;
    HostServices* host_ = nullptr;

    std::array<MidiBar, 2> bars_{};
    int bar_index_ = 0;
    std::array<Cursor, 2> cursors_{};
    int cursor_index_ = 0;
    int clock_count_ = 0;
    int song_counter_ = -1;
    bool song_ended_ = false;
    bool rebuild_ = true;
    double samples_per_clock_ = 918.75;
    double carry_ = 0.0;
    int transposition_ = 0;
    std::array<int16_t, 128> sounding_{};
    bool running_ = false;
    int beat_ = 0;
    // Host sync: following the host's transport, and the host clock number ticked next.
    bool host_playing_ = false;
    double next_host_clock_ = 0.0;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kSequencerDescriptions[] = {
    {"Step Sequencer", ModuleCategory::kSequencers, ModuleSide::kAudio,
     "A pattern sequencer for melodies and bass lines: 32 patterns of up to 32 steps, edited on "
     "its panel, played as MIDI notes from \"MIDI Out\", chained by a song of up to 100 bars. "
     "\"Clock Sync\" keeps time by its own tempo, by MIDI clock or by the host's transport."},
    {"Drum Sequencer", ModuleCategory::kSequencers, ModuleSide::kAudio,
     "A pattern sequencer laid out as a drum grid, a row per drum and a column per step, played as "
     "MIDI notes from \"MIDI Out\" in time with its own clock, MIDI clock or the host. Pair it "
     "with a \"Drum Trigger\"."},
};

}  // namespace md
