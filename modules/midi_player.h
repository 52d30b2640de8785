// "MIDI Player" (ug_midi_player): plays a Standard MIDI File (formats 0 and 1) from its
// "MIDI Out": the file's channel messages at their ticks, a MIDI clock (0xF8) every
// division / 24 ticks, Start (0xFA) when the engine starts and Stop (0xFC) at the end, or
// the whole sequence again with "Loop Mode". The tempo comes from "Tempo" (10 V = 100 bpm,
// limited to 10 … 300 bpm) and from the file's Set Tempo events unless "Ignore MIDI tempo
// Changes" is on; the most recent of the two wins.
//
// The file is read whole when the engine starts. Playing runs from scheduled callbacks, one
// per tick that carries a clock or an event, never per sample; the fraction of a sample each
// tick interval leaves is carried, so long files keep exact time. Every read stays inside the
// file: a damaged track ends where it stops making sense.
//
// Threads: ListInterface at setup; Open (which reads the file) on the setup thread at engine
// start; everything else on the audio thread, without allocation or file access.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/module_info.h"
#include "engine/ug_base.h"
#include "media/smf_sequence.h"

namespace md {

class ug_midi_player : public ug_base {
public:
    enum { pn_file_name, pn_tempo, pn_midi_out, pn_ignore_tempo, pn_loop_mode };

    static constexpr double kMinBpm = 10.0;
    static constexpr double kMaxBpm = 300.0;
    // Plug changes this soon after Open are the values the engine start delivers.
    static constexpr uint32_t kStartSamples = 10;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Reads the file and, when it is a MIDI file, schedules Start and the first tick.
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    // The bpm a "Tempo" sample stands for (sample × 100, to a thousandth), limited to 10 … 300.
    static double BpmOf(float tempo_sample);

private:
    // Sends the sequence's messages at the time of the tick being played, and takes its tempo.
    class Output : public SmfSequence::Listener {
    public:
        explicit Output(ug_midi_player& player) : player_(player) {}
        void OnMessage(uint32_t message) override;
        void OnTempo(uint32_t us_per_quarter) override;
        uint32_t time = 0;

    private:
        ug_midi_player& player_;
    };

    bool Load();
    void SetTempo(double bpm);

    // Scheduled callbacks.
    void OnStart();
    void OnTick();
    void OnFinish();

    std::string* file_name_ = nullptr;
    float* tempo_ = nullptr;
    uint8_t ignore_tempo_changes_ = 0;
    uint8_t loop_mode_ = 0;

    SmfSequence sequence_;
    Output output_{*this};

    uint64_t current_tick_ = 0;
    uint64_t next_clock_tick_ = 0;
    uint64_t pass_start_tick_ = 0;  // where the current pass through the file began
    double samples_per_tick_ = 0.0;
    double carry_ = 0.0;  // the fraction of a sample the ticks so far came to, 0 <= carry < 1
    uint32_t open_time_ = 0;
    bool stopped_ = false;   // Stop has been sent
    bool finished_ = false;  // the player has ended its work: nothing more is sent
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kMidiPlayerDescriptions[] = {
    {"MIDI Player", ModuleCategory::kMediaFiles, ModuleSide::kAudio,
     "Plays a standard MIDI file from \"MIDI Out\", with MIDI clock, Start and Stop, at the file's "
     "tempo or the one on \"Tempo\" (10 V for 100 beats a minute), once or in a loop."},
};

}  // namespace md
