// mdhost's side of the interface: what it answers to a plug-in's audioMaster calls.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/vst2_abi.h"
#include "tools/mdhost/tempo_map.h"
#include "tools/mdhost/timed_midi.h"

namespace mdhost {

// One host per loaded plug-in. Settings are changed by the thread that drives the plug-in,
// between its calls into the plug-in; the callback may come from any thread.
class Host {
public:
    Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The callback handed to a plug-in's entry. It finds its Host through AEffect::user (set
    // once the entry returned) or, while the entry runs, through the host creating a plug-in on
    // the calling thread. Any thread.
    static intptr_t MD_VST_CALL Callback(md::vst::AEffect* effect, int32_t opcode, int32_t index,
                                         intptr_t value, void* ptr, float opt);

    // Marks this host as the one whose plug-in the current thread is creating, for the calls a
    // plug-in makes before its entry returns.
    class CreationScope {
    public:
        explicit CreationScope(Host& host);
        ~CreationScope();
        CreationScope(const CreationScope&) = delete;
        CreationScope& operator=(const CreationScope&) = delete;

    private:
        Host* previous_;
    };

    void set_sample_rate(double rate) { sample_rate_ = rate; }
    double sample_rate() const { return sample_rate_; }
    void set_block_size(int32_t frames) { block_size_ = frames; }
    int32_t block_size() const { return block_size_; }
    // Set before processing starts.
    void set_tempo_map(TempoMap map) { tempo_map_ = std::move(map); }
    // The transport's position at sample 0, in quarter notes.
    void set_start_quarters(double quarters) { start_quarters_ = quarters; }
    // Answered to audioMasterGetCurrentProcessLevel from inside a process call (default:
    // realtime); other calls are answered "user".
    void set_process_level(int32_t level) { process_level_ = level; }
    void set_unique_id(int32_t id) { unique_id_ = id; }

    // Driving thread, around each process call: the call covers frames [start, start + frames)
    // of the render. Time queries and outgoing MIDI are placed by it.
    void BeginProcess(int64_t start, int32_t frames);
    void EndProcess();

    // MIDI the plug-in sent with audioMasterProcessEvents, at absolute frames, in the order
    // sent; the list is emptied. Any thread.
    std::vector<TimedMidi> TakeOutgoingMidi();
    // Outgoing events whose deltaFrames lay outside the process call they were sent in.
    int64_t misplaced_outgoing() const { return misplaced_outgoing_; }
    int64_t automations() const { return automations_; }
    // Set before the plug-in is loaded: told of every automate, begin-edit and end-edit call
    // ("automate 3 0.250000", "begin edit 3", "end edit 3"). From whatever thread calls.
    void set_edit_log(std::function<void(const std::string&)> log) { edit_log_ = std::move(log); }
    bool wants_midi() const { return wants_midi_; }

private:
    intptr_t Answer(md::vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                    void* ptr, float opt);
    void Collect(const md::vst::VstEvents* events);

    std::atomic<double> sample_rate_{44100};
    std::atomic<int32_t> block_size_{512};
    TempoMap tempo_map_;
    double start_quarters_ = 0;
    std::atomic<int32_t> process_level_{md::vst::kVstProcessLevelRealtime};
    std::atomic<int32_t> unique_id_{0};
    std::atomic<int64_t> block_start_{0};
    std::atomic<int32_t> block_frames_{0};
    std::atomic<int64_t> automations_{0};
    std::atomic<int64_t> misplaced_outgoing_{0};
    std::atomic<bool> wants_midi_{false};
    std::function<void(const std::string&)> edit_log_;
    std::mutex outgoing_mutex_;
    std::vector<TimedMidi> outgoing_;
};

}  // namespace mdhost
