/*
 * Builds a one-sub-block delay from two units that share the output half's hand-over buffer. The
 * input half finds that buffer through its partner at Open and writes Audio In into it. The output
 * half runs earlier in each slice and copies the same indices to Audio Out first. Input state
 * changes reach the output half as a kForwardState event one sub-block later.
 */
#include "modules/feedback_delay.h"

#include <algorithm>

namespace md {

// ---- the input half ------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_feedback_delay::CreateInstance() const {
    return std::make_unique<ug_feedback_delay>();
}

// Both halves list the same plugs in the same order, so the pn_ indices match on either unit; each
// half binds the pointers it does not use to its unused_ fields.
void ug_feedback_delay::ListPlugs(InterfaceList& list, float** input, float** output,
                                  float** delay_time_out) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(input,          DR_IN,  PT_AUDIO, "Audio In",       "0", "", kNoAudioDefault));
    list.push_back(InterfaceObject::Make(output,         DR_OUT, PT_AUDIO, "Audio Out",      "5"));
    list.push_back(InterfaceObject::Make(delay_time_out, DR_OUT, PT_AUDIO, "Delay Time Out", "5", "", 0, "The delay in milliseconds that this module adds to the signal (OUTPUT ONLY)."));
    // clang-format on
}

void ug_feedback_delay::ListInterface(InterfaceList& list) {
    ListPlugs(list, &input_, &unused_output_, &unused_time_);
}

std::unique_ptr<ug_base> ug_feedback_delay::CreateOutputHalf() const {
    return std::make_unique<ug_feedback_delay_out>();
}

void ug_feedback_delay::Open() {
    ug_base::Open();
    // Without its output half (a unit made outside the graph builder) nothing can come out.
    auto* half = dynamic_cast<ug_feedback_delay_out*>(partner);
    // Points into the partner's vector, so the partner's AllocateBuffers must already have run;
    // the pointer stays valid while that vector is not resized.
    handover_ = half ? half->handover() : nullptr;
    SetProcess(&ug_base::SleepProcess);
}

void ug_feedback_delay::OnPlugStateChange(uint32_t time, UConnection* connection,
                                          StreamState state) {
    if (!handover_ || !connection || connection->to != plug(pn_audio_in)) return;
    // Times the state change one sub-block later, matching the audio delay; only connections into
    // Audio In get past the check above.
    partner->AddEvent(UEvent(time + static_cast<uint32_t>(block()), kForwardState, state), true);
    if (state == ST_RUN) {
        SetProcess(&ug_feedback_delay::ProcessStream);
    } else {
        // Restarts the count so the settling copy covers a full sub-block of the now-constant
        // input.
        ResetStaticCount();
        SetProcess(&ug_feedback_delay::ProcessSettling);
    }
}

void ug_feedback_delay::ProcessStream(int offset, int count) {
    // Writes the same indices the output half read earlier this slice, so a sample written here
    // comes out one sub-block later.
    std::copy_n(input_ + offset, count, handover_ + offset);
}

void ug_feedback_delay::ProcessSettling(int offset, int count) {
    ProcessStream(offset, count);
    CountStaticSamples(count);
}

// ---- the output half -----------------------------------------------------------------------

std::unique_ptr<ug_base> ug_feedback_delay_out::CreateInstance() const {
    return std::make_unique<ug_feedback_delay_out>();
}

void ug_feedback_delay_out::ListInterface(InterfaceList& list) {
    ug_feedback_delay::ListPlugs(list, &unused_input_, &output_, &delay_time_out_);
}

void ug_feedback_delay_out::AllocateBuffers() {
    ug_base::AllocateBuffers();
    // Filled with zeros, so Audio Out is silent for the first sub-block; the buffer's length of
    // one sub-block is what sets the delay.
    handover_.assign(static_cast<size_t>(block()), 0.0f);
}

void ug_feedback_delay_out::Open() {
    ug_base::Open();
    // The delay in milliseconds as volts: block / rate x 1000 ms, x 0.1 per volt.
    std::fill_n(delay_time_out_, block(), static_cast<float>(block()) / sample_rate() * 100.0f);
    plug(ug_feedback_delay::pn_delay_time_out)->TransmitState(position, ST_STATIC);
    SetProcess(&ug_base::SleepProcess);
}

void ug_feedback_delay_out::HandleEvent(UEvent* e) {
    if (e->type != ug_feedback_delay::kForwardState) {
        ug_base::HandleEvent(e);
        return;
    }
    const bool streams = e->a == ST_RUN;
    plug(ug_feedback_delay::pn_audio_out)->TransmitState(e->time, streams ? ST_RUN : ST_STATIC);
    if (streams) {
        SetProcess(&ug_feedback_delay_out::ProcessStream);
    } else {
        ResetStaticCount();
        SetProcess(&ug_feedback_delay_out::ProcessSettling);
    }
}

void ug_feedback_delay_out::ProcessStream(int offset, int count) {
    std::copy_n(handover_.data() + offset, count, output_ + offset);
}

void ug_feedback_delay_out::ProcessSettling(int offset, int count) {
    ProcessStream(offset, count);
    CountStaticSamples(count);
}

}  // namespace md
