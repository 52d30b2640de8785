#include "engine/md_audio_master.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "engine/dsp_msg_target.h"
#include "engine/event_pool.h"
#include "engine/md_application.h"
#include "engine/message_dispatch.h"
#include "engine/ug_base.h"
#include "platform/message_box.h"
#include "platform/threads.h"

namespace md {

namespace {

// The GUI thread writes and may wait for room; the audio thread reads and never waits,
// because messages are published whole: a message that has begun is there entirely.
fifo_waits GuiQueueWaits() {
    fifo_waits w;
    w.read_tries = 0;
    return w;
}

constexpr int kRingFullSleeps = 50;  // of 1 ms each, before the oldest entry goes

// Event records a MIDI event may keep busy at once: itself, and what its handling posts.
constexpr size_t kRecordsPerMidiEvent = 6;

// The count of a burst of MIDI beyond the budget, and the budget.
constexpr const char* kDroppedMidiFormat =
    "Too much MIDI at once: %u MIDI events were dropped (modules take at most %u in one block).";

}  // namespace

ui_to_dsp_que::ui_to_dsp_que(MdAudioMaster& engine)
    : lock_free_fifo(kCapacity, GuiQueueWaits()), engine_(engine) {}

void ui_to_dsp_que::Send() {
    engine_.FlushGuiQueue();
}

MdAudioMaster::MdAudioMaster(MdApplication* app, int block, float sample_rate)
    : EngineCore(block, sample_rate), gui_queue_(*this), application_(app) {}

MdAudioMaster::~MdAudioMaster() = default;

int MdAudioMaster::SubBlockLength(int b) {
    if (b < 96) return b;
    const int q = b / 96;
    int result = b;
    for (int d = q; d >= 1; --d) {
        if (b % d == 0) {
            result = b / d;
            break;
        }
    }
    // A quotient a little below 96 is taken when it is still above 192 - result (but at
    // least 30): it keeps the sub-block close to 96 from either side.
    const int c = std::max(192 - result, 30);
    const int lim = b / c;
    for (int d = q + 1; d < lim; ++d) {
        if (b % d == 0) return b / d;
    }
    return result;
}

void MdAudioMaster::ReserveEvents(size_t units) {
    // A few pending events per unit (state changes, MIDI, scheduled callbacks), room for
    // GUI notifications, and for a sub-block's whole MIDI budget with what each of its events
    // sets going (a note to a voice, the voice's scheduled gate, its state changes).
    event_pool().Reserve(1024 + 16 * units + kRecordsPerMidiEvent * EventBudget::kPerSubBlock);
}

void MdAudioMaster::Run(int n) {
    if (pending.load(std::memory_order_acquire)) DoPendingWork();
    if (stop_request.load(std::memory_order_acquire)) {
        running.store(false, std::memory_order_release);
        return;
    }
    RunSlices(n);
    if (const uint32_t dropped = midi_budget.EndOfCall()) ReportDroppedMidi(dropped);
}

void MdAudioMaster::ReportDroppedMidi(uint32_t count) {
    // Without an application the message would go to a message box from the audio thread.
    if (!application_) return;
    std::array<char, 160> text{};
    const int n = std::snprintf(text.data(), text.size(), kDroppedMidiFormat, count,
                                EventBudget::kPerSubBlock);
    if (n > 0) {
        application_->QueueMessageForGui(
            std::string_view(text.data(), std::min(static_cast<size_t>(n), text.size() - 1)));
    }
}

void MdAudioMaster::DoPendingWork() {
    pending.store(false, std::memory_order_relaxed);
    if (ring_pending.exchange(false, std::memory_order_acq_rel)) {
        DeliverRing();
        DrainGuiQueue();
    }
    if (parameters_pending.exchange(false, std::memory_order_acq_rel) && apply_parameters) {
        apply_parameters(apply_parameters_context);
    }
}

void MdAudioMaster::DeliverRing() {
    for (;;) {
        int r = ring_read_.load(std::memory_order_acquire);
        if (r == ring_write_.load(std::memory_order_acquire)) break;
        const int taken = (r + 1) % kRingSize;
        RingEntry& e = ring_[static_cast<size_t>(taken)];
        ug_base* unit = e.unit.load(std::memory_order_relaxed);
        const int kind = e.kind.load(std::memory_order_relaxed);
        const int value = e.value.load(std::memory_order_relaxed);
        // The GUI thread may have dropped this entry (ring full) while it was copied; the
        // copy then belongs to nobody and is read again from the new position.
        if (!ring_read_.compare_exchange_strong(r, taken, std::memory_order_acq_rel)) continue;
        if (unit) unit->AddEvent(UEvent(now, UET_UI_NOTIFY, kind, nullptr, value), true);
    }
}

void MdAudioMaster::DrainGuiQueue() {
    DispatchMessages(gui_queue_, [this](int32_t handle, int32_t id, my_input_stream& in) {
        if (dsp_msg_target* target = FindTarget(handle)) target->OnDspMessage(id, &in);
    });
}

void MdAudioMaster::PostUiNotify(ug_base* unit, int kind, int value) {
    if (!unit) return;
    if (!running.load(std::memory_order_acquire)) {
        // Before the first process call units can be told directly; later, a stopped
        // engine has nobody to tell.
        if (now == 0) unit->OnUiNotify(kind, value);
        return;
    }
    if (stopping.load(std::memory_order_acquire)) return;

    const int w = ring_write_.load(std::memory_order_relaxed);
    const int next = (w + 1) % kRingSize;
    for (int sleeps = 0; next == ring_read_.load(std::memory_order_acquire); ++sleeps) {
        if (sleeps == kRingFullSleeps) {
            // Still full: the oldest notification is lost. If the audio thread took it
            // meanwhile, there is room anyway.
            int r = next;
            ring_read_.compare_exchange_strong(r, (next + 1) % kRingSize,
                                               std::memory_order_acq_rel);
            break;
        }
        platform::Sleep(1);
    }
    RingEntry& e = ring_[static_cast<size_t>(next)];
    e.unit.store(unit, std::memory_order_relaxed);
    e.kind.store(kind, std::memory_order_relaxed);
    e.value.store(value, std::memory_order_relaxed);
    ring_write_.store(next, std::memory_order_release);
    ring_pending.store(true, std::memory_order_release);
    pending.store(true, std::memory_order_release);
}

void MdAudioMaster::FlushGuiQueue() {
    if (running.load(std::memory_order_acquire)) {
        if (stopping.load(std::memory_order_acquire)) return;
        ring_pending.store(true, std::memory_order_release);
        pending.store(true, std::memory_order_release);
    } else if (direct_drain.load(std::memory_order_acquire)) {
        DrainGuiQueue();
    }
}

void MdAudioMaster::RegisterTarget(int32_t handle, dsp_msg_target* target) {
    targets_[handle] = target;
}

void MdAudioMaster::UnregisterTarget(int32_t handle) {
    targets_.erase(handle);
}

dsp_msg_target* MdAudioMaster::FindTarget(int32_t handle) const {
    auto it = targets_.find(handle);
    return it == targets_.end() ? nullptr : it->second;
}

void MdAudioMaster::QueueMessageForGui(std::string_view text) {
    if (application_) {
        application_->QueueMessageForGui(text);
    } else {
        platform::ShowMessage(text, platform::MessageIcon::None, platform::MessageButtons::Ok);
    }
}

}  // namespace md
