// The engine object: the sample clock and active list (EngineCore), the GUI-to-DSP queue,
// the 80-entry notification ring, the handle-to-unit map and the engine's state flags.
//
// Threads: Run and everything it calls run on the audio thread. PostUiNotify,
// FlushGuiQueue and writes into gui_queue() come from the GUI thread (one GUI thread per
// engine). Registration of targets happens while the graph is built, before running is set;
// the map is not changed while the engine runs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string_view>

#include "engine/engine_core.h"
#include "engine/lock_free_fifo.h"

namespace md {

class MdApplication;
class MdAudioMaster;
class dsp_msg_target;
class ug_base;

// The GUI-to-DSP byte queue of one engine.
class ui_to_dsp_que : public lock_free_fifo {
public:
    static constexpr int kCapacity = 4096;
    explicit ui_to_dsp_que(MdAudioMaster& engine);
    // GUI thread, after whole messages were written: hands them to the engine
    // (FlushGuiQueue).
    void Send();

private:
    MdAudioMaster& engine_;
};

class MdAudioMaster : public EngineCore {
public:
    static constexpr int kRingSize = 80;

    // `app` may be null (tests without an application): messages for the user then go
    // straight to the message box, and the DSP-to-GUI side is absent. `block` is the
    // sub-block length (SubBlockLength of the host's block size).
    explicit MdAudioMaster(MdApplication* app = nullptr, int block = kDefaultBlock,
                           float sample_rate = kDefaultSampleRate);
    ~MdAudioMaster() override;

    // The sub-block length for a host block size: b itself below 96, otherwise a quotient
    // of b by one of its divisors near 96 (512 -> 128, 441 -> 63). Always divides b.
    static int SubBlockLength(int host_block_size);

    // Setup: fills the event pool for a graph of `units` units, so that processing takes its
    // event records from there, on whichever thread the host runs it.
    void ReserveEvents(size_t units);

    // Audio thread: does pending work, then processes n samples (n == 0 still gives every
    // active unit one empty slice). A burst of MIDI dropped beyond the units' budget is told
    // to the user once it has ended (see EventBudget).
    void Run(int n);

    // GUI thread: delivers kind/value to the unit's OnUiNotify as a timed event at the
    // start of the next Run. Before the engine has ever processed it is delivered at once;
    // while stopping it is dropped. A full ring waits up to 50 ms, then drops its oldest
    // entry.
    void PostUiNotify(ug_base* unit, int kind, int value);
    // GUI thread: whole messages were written into gui_queue(). While running they are
    // drained at the start of the next Run; otherwise, when direct drain is allowed, now.
    void FlushGuiQueue();

    // Setup: the unit (or patch parameter) built for the document object with this handle.
    void RegisterTarget(int32_t handle, dsp_msg_target* target);
    // Setup: forgets a target (a unit deleted before the engine).
    void UnregisterTarget(int32_t handle);
    // Null when no target has this handle. Audio thread, or any thread while the map is
    // not being changed.
    dsp_msg_target* FindTarget(int32_t handle) const;

    // A message for the user's message list (shown by the GUI's idle step).
    void QueueMessageForGui(std::string_view text);

    ui_to_dsp_que& gui_queue() { return gui_queue_; }
    MdApplication* application() const { return application_; }

    // --- state flags: each written by one side and read by the other ----------------------
    std::atomic<bool> pending{false};      // work for the next Run
    std::atomic<bool> stopping{false};     // told to stop, or hit a build error
    std::atomic<bool> ring_pending{false};
    std::atomic<bool> parameters_pending{false};  // host parameter values wait (plug-in)
    std::atomic<bool> stop_request{false};
    std::atomic<bool> running{false};
    std::atomic<bool> thread_started{false};
    std::atomic<bool> direct_drain{true};  // FlushGuiQueue may drain on the GUI thread

    // Called by the pending work when parameters_pending was set (the plug-in applies the
    // host parameter values that arrived on other threads). Audio thread.
    void (*apply_parameters)(void* context) = nullptr;
    void* apply_parameters_context = nullptr;

private:
    // Audio thread (or the GUI thread when the engine does not run): reads whole messages
    // and hands each to its target.
    void DrainGuiQueue();
    // Queues the message for a burst of MIDI dropped beyond the budget; allocates nothing.
    void ReportDroppedMidi(uint32_t count);
    void DeliverRing();
    void DoPendingWork();

    struct RingEntry {
        std::atomic<ug_base*> unit{nullptr};
        std::atomic<int> kind{0};
        std::atomic<int> value{0};
    };
    std::array<RingEntry, kRingSize> ring_;
    std::atomic<int> ring_read_{0};   // last entry taken; entries follow it up to ring_write_
    std::atomic<int> ring_write_{0};  // last entry stored

    ui_to_dsp_que gui_queue_;
    MdApplication* application_;
    std::map<int32_t, dsp_msg_target*> targets_;
};

}  // namespace md
