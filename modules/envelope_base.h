// ug_envelope_base: the segment engine of "ADSR", "8 Stage Env" and "Multistage Env".
//
// The envelope runs one segment at a time: a ramp of its level towards the segment's target
// at the segment's rate. While the gate is high it stops at the sustain segment; when the
// gate falls it goes on to the segments after it, or, from any other segment, straight to
// the end segment, which falls to 0. A new gate restarts segment 0 from the present level.
// Every output sample is level x "Overall Level".
//
// Two levels of routine do the work. The module process (plain, or gate-splitting while the
// Gate input streams) calls the segment routine, which renders as much of the current
// segment as fits and stops early when the segment ends; the routine for a segment is chosen
// once, in StartSegment, from which inputs stream. A holding envelope with static inputs
// writes its constant for one sub-block and then sleeps.
//
// Threads: ListInterface at setup; Open and Close with the engine stopped; everything else
// on the audio thread. `index` arguments are buffer indices of the sample where the action
// happens (its time is the sub-block start plus the index).
#pragma once

#include <cmath>
#include <cstdint>

#include "modules/control.h"

namespace md {

class ug_envelope_base : public ug_control {
public:
    // Registers with the voice's note source for note kills, then starts idle (segment =
    // end, level 0). Derived modules set up their segment layout first.
    void Open() override;
    // A note kill (voice_event::kNoteKill) fades the envelope out; other events go to the
    // base.
    void HandleEvent(UEvent* e) override;
    // Gate: streaming switches to gate splitting; a static change is a gate change. Other
    // inputs go to OnInputChange.
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    // Sets up the current segment: its target, its routine and the output state. A segment
    // with step 0 holds (it was not advanced to).
    virtual void StartSegment(int index) = 0;
    // The current segment is over: advance (unless holding at the sustain segment with the
    // gate high, or resting at the end), then StartSegment.
    virtual void EndSegment(int index);

    // A new Gate value: rising starts segment 0, falling leads to the release.
    void GateChange(float gate, int index);
    // The voice was cut short: go to the end segment at once and fade out.
    void ForceRelease(int index);

    int16_t current_segment() const { return current_; }
    int16_t sustain_segment() const { return sustain_; }
    int16_t end_segment() const { return end_; }
    float level() const { return level_; }

protected:
    using SegmentFn = int (ug_envelope_base::*)(int offset, int count);

    ug_envelope_base(int gate_plug, int overall_plug, int out_plug);

    // A NaN or infinite input met on the way (a level, a rate, Overall Level) leaves the level
    // and target where no later segment could reach a finite value: they restart from 0, so
    // the envelope works again once its inputs are sane. Called as a segment starts.
    void ForgetNonFinite() {
        if (!std::isfinite(level_)) level_ = 0.0f;
        if (!std::isfinite(target_)) target_ = 0.0f;
    }
    // An input other than Gate changed state at buffer index `index`.
    virtual void OnInputChange(int plug_index, int index) = 0;

    template <class T>
    void SetSegment(int (T::*fn)(int, int)) {
        segment_ = static_cast<SegmentFn>(fn);
    }
    // The module process for the present Gate state.
    void ChooseModuleProcess();
    int overall_plug() const { return overall_plug_; }
    bool GateStreams() const { return plug(gate_plug_)->state == ST_RUN; }
    bool OverallStreams() const { return plug(overall_plug_)->state == ST_RUN; }
    uint32_t TimeAt(int index) const;
    void SendOutState(int index, StreamState state);
    // A linear ramp from the present level to target_ at `magnitude` per sample (Ramp, or
    // RampStream when Overall Level streams).
    void StartLinear(int index, float magnitude, bool overall_streams);
    // Holds the present level (Hold with its sleep countdown, `hold_state` on the output).
    void StartHold(int index, StreamState hold_state);

    // Module processes.
    void ProcessPlain(int offset, int count);
    void ProcessGate(int offset, int count);

    // Segment routines: render up to `count` samples from buffer index `offset`, return how
    // many they rendered (fewer when the segment ended).
    int Ramp(int offset, int count);
    int RampStream(int offset, int count);
    int Hold(int offset, int count);
    int HoldStream(int offset, int count);
    int Idle(int offset, int count);

    // A kill fades out over 15 samples.
    static constexpr float kKillFade = 0.06666667f;

    // Plug buffers, bound by the derived module's plug list.
    float* gate_ = nullptr;
    float* overall_ = nullptr;
    float* out_ = nullptr;

    int16_t sustain_ = 0;  // a value >= end_ means no hold
    int16_t end_ = 0;      // the last segment; the envelope rests after it
    int16_t current_ = 0;  // -1 just before a retrigger
    int16_t segment_count_ = 0;
    int32_t samples_left_ = 0;  // of a linear ramp
    float step_ = 0.0f;         // per sample; 0 = not advanced (holding)
    float level_ = 0.0f;
    float scaled_step_ = 0.0f;  // step and level x the static Overall Level
    float scaled_level_ = 0.0f;
    float overall_level_ = 0.0f;  // static Overall Level
    float target_ = 0.0f;
    bool gate_state_ = false;
    bool released_ = true;
    bool forced_release_ = false;

private:
    const int gate_plug_;
    const int overall_plug_;
    const int out_plug_;
    SegmentFn segment_ = &ug_envelope_base::Idle;
};

// Rate voltage to ramp speed: a full-scale (10 V) change takes 2^((V x 1200 - 8000) / 1200)
// seconds for a rate of V volts (about 9.8 ms at 0 V, 0.315 s at 5 V, 10.1 s at 10 V).
// Returns the level change per sample.
float EnvelopeRateToStep(float rate, float sample_rate);

}  // namespace md
