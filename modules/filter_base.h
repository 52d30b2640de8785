// What the filters share: the "Signal" plug, the outputs, the settled flag, and the way a
// filter with a constant input comes to rest, writes its constant outputs for one sub-block
// and leaves the active list.
//
// A plug change that finds the filter settled clears the flag and runs the settle check at
// once; a check that fails looks again one second later, for as long as it fails. A settled
// filter that any event wakes resumes from the state it rested in.
//
// Setup: ListInterface, Open. Everything else: audio thread.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/ug_base.h"

namespace md {

class ug_filter_base : public ug_base {
public:
    static constexpr int pn_signal = 0;  // "Signal" is plug 0 of every filter

protected:
    static constexpr int kMaxOutputs = 4;

    // Open: after the base Open, names the output plugs (in the order of `rest_values`).
    void SetOutputs(std::initializer_list<int> output_plugs);
    // The reaction shared by all filters, called by OnPlugStateChange after the
    // coefficients were updated: a Signal change starts the outputs running, the routine is
    // chosen again, and a settled filter starts its settle check.
    void FilterPlugChange(uint32_t time, bool signal_changed);

    virtual void ChooseRoutine() = 0;
    // Starts the settle check after a plug change found the filter settled: by default now.
    virtual void StartSettleCheck();
    // The periodic check: clear non-finite states; with a static Signal x at rest, rest
    // there and write constants; otherwise look again in one second.
    virtual void SettleCheck();
    virtual void ClearNonFinite() = 0;
    // True when the state, fed x, would stay (near) where it is.
    virtual bool AtRest(float x) const = 0;
    // Puts the state at rest for input x and sets rest_values_ (one per output).
    virtual void RestAt(float x) = 0;

    // Switches to writing rest_values_ for one sub-block, then to sleep.
    void EnterSettled();
    void SettledProcess(int offset, int count);
    bool SignalRuns() const { return plug(pn_signal)->state == ST_RUN; }
    float SignalNow() const { return signal_[BufferOffset()]; }

    float* signal_ = nullptr;  // bound by the derived class's plug list
    bool settled_ = true;      // set at construction: the first plug change runs the check
    float rest_values_[kMaxOutputs] = {};

private:
    void ScheduledCheck() { SettleCheck(); }

    UPlug* out_plugs_[kMaxOutputs] = {};
    float* outs_[kMaxOutputs] = {};
    int out_count_ = 0;
};

}  // namespace md
