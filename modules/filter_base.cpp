/*
 * Takes a filter from a plug change to sleep. The settle check either rests the state and switches
 * to SettledProcess, or reschedules itself one second ahead. SettledProcess writes the rest
 * constants until the static count runs out, then sleeps and sends ST_STOP.
 */
#include "modules/filter_base.h"

#include <algorithm>


namespace md {

void ug_filter_base::SetOutputs(std::initializer_list<int> output_plugs) {
    out_count_ = 0;
    for (int p : output_plugs) {
        // Plugs beyond kMaxOutputs are dropped.
        if (out_count_ == kMaxOutputs) break;
        UPlug* plug_p = plug(p);
        out_plugs_[out_count_] = plug_p;
        outs_[out_count_] = plug_p->Block() ? plug_p->Block()->data() : nullptr;
        ++out_count_;
    }
}

void ug_filter_base::FilterPlugChange(uint32_t time, bool signal_changed) {
    if (signal_changed) {
        for (int k = 0; k < out_count_; ++k) out_plugs_[k]->TransmitState(time, ST_RUN);
    }
    // The routine is chosen before the check, which may replace it with SettledProcess.
    ChooseRoutine();
    if (settled_) {
        settled_ = false;
        StartSettleCheck();
    }
}

void ug_filter_base::StartSettleCheck() {
    SettleCheck();
}

void ug_filter_base::SettleCheck() {
    // Runs on every check, even a settled one, so a non-finite state is reset before any early
    // return.
    ClearNonFinite();
    if (settled_) return;
    if (!SignalRuns()) {
        const float x = SignalNow();
        if (AtRest(x)) {
            RestAt(x);
            EnterSettled();
            return;
        }
    }
    // Looks again sample_rate() samples past position, for example 48000 samples at 48000 Hz.
    RunAt(position + static_cast<uint32_t>(sample_rate()), &ug_filter_base::ScheduledCheck);
}

void ug_filter_base::EnterSettled() {
    settled_ = true;
    ResetStaticCount();
    SetProcess(&ug_filter_base::SettledProcess);
}

void ug_filter_base::SettledProcess(int offset, int count) {
    for (int k = 0; k < out_count_; ++k) {
        if (outs_[k]) std::fill(outs_[k] + offset, outs_[k] + offset + count, rest_values_[k]);
    }
    static_count -= count;
    if (static_count > 0) return;
    // Every output buffer now holds its constant at every index: readers may take it as is.
    SetProcess(&ug_base::SleepProcess);
    const uint32_t end = position + static_cast<uint32_t>(count);
    for (int k = 0; k < out_count_; ++k) out_plugs_[k]->TransmitState(end, ST_STOP);
}

}  // namespace md
