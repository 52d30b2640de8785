/*
 * Watches the running state of each input and counts down a sub-block of silence in ProcessSlice.
 * When the count runs out, it posts a single UET_SUSPEND for its voice to the voice's note source.
 */
#include "engine/ug_voice_monitor.h"

#include "engine/voice_list.h"

namespace md {

std::unique_ptr<ug_base> ug_voice_monitor::CreateInstance() const {
    return std::make_unique<ug_voice_monitor>();
}

void ug_voice_monitor::Open() {
    // The adder's own Open would start summing; the monitor only watches states.
    ug_base::Open();
    SetProcess(&ug_base::ProcessNothing);
    // Every input starts out as running, so the voice cannot be suspended before the first Check.
    for (InputArray_Float::Input& in : sources().inputs()) in.running = true;
    any_running_ = true;
    samples_left_ = block();
    suspend_posted_ = false;
    // The first real count of running inputs happens 4 samples after open.
    RunAt(position + 4, &ug_voice_monitor::Check);
}

void ug_voice_monitor::OnPlugStateChange(uint32_t, UConnection* connection, StreamState state) {
    for (InputArray_Float::Input& in : sources().inputs()) {
        // Inputs are matched by their source plug; only ST_RUN counts as running.
        if (in.source == connection->from) in.running = state == ST_RUN;
    }
    Check();
}

void ug_voice_monitor::Check() {
    samples_left_ = block();
    suspend_posted_ = false;
    any_running_ = false;
    for (const InputArray_Float::Input& in : sources().inputs()) any_running_ |= in.running;
}

void ug_voice_monitor::Resume() {
    ug_base::Resume();
    samples_left_ = block();
    suspend_posted_ = false;
}

void ug_voice_monitor::ProcessSlice(int n) {
    ug_base::ProcessSlice(n);
    if (any_running_ || !voice_ || suspend_posted_) return;
    samples_left_ -= n;
    // With a block of 64, two slices of 32 bring the count to 0, which is still waiting; only the
    // next slice makes it negative.
    if (samples_left_ >= 0 || voice_->IsHeld() || voice_->suspended) return;
    // The voice must have been released at least 31 samples ago.
    if (voice_->ReleaseAge(position) <= static_cast<uint32_t>(kReleaseGrace)) return;
    if (ug_base* source = voice_->note_source()) {
        source->AddEvent(UEvent(position, UET_SUSPEND, 0, voice_), true);
        // Blocks repeated posts until Check or Resume resets the flag.
        suspend_posted_ = true;
    }
}

}  // namespace md
