// "Feedback Delay": a delay of exactly one sub-block that makes a feedback loop legal.
//
// The module is built as two units with no connection between them: the input half
// (ug_feedback_delay) takes "Audio In", the output half (ug_feedback_delay_out) drives
// "Audio Out" and "Delay Time Out" and runs earlier in every slice (the graph builder makes
// it through CreateOutputHalf and orders it so). Each slice the output half copies its
// hand-over buffer to "Audio Out", then the input half overwrites the same samples of the
// hand-over buffer with "Audio In": what goes in comes out one sub-block later, whatever the
// slicing. A change of the input's stream state reaches "Audio Out" a sub-block later too
// (event kForwardState). "Delay Time Out" holds the delay in milliseconds, as volts.
//
// Sleeping: after a static change each half copies one more sub-block (the hand-over buffer
// and the output then hold the constant throughout) and sleeps. In a polyphonic container the
// halves are copied per voice together, each copy paired with its partner's copy.
//
// Threads: ListInterface, CreateOutputHalf and AllocateBuffers at setup, Open at engine start,
// the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

class ug_feedback_delay : public ug_base {
public:
    enum { pn_audio_in, pn_audio_out, pn_delay_time_out };
    // Event for the output half: a = the input's new stream state.
    static constexpr int32_t kForwardState = 19;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    std::unique_ptr<ug_base> CreateOutputHalf() const override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    // The plug table both halves share (each half binds the plugs it uses).
    static void ListPlugs(InterfaceList& list, float** input, float** output,
                          float** delay_time_out);

private:
    void ProcessStream(int offset, int count);
    void ProcessSettling(int offset, int count);  // static input: one more sub-block, then sleep

    float* input_ = nullptr;
    float* unused_output_ = nullptr;  // outputs live on the output half
    float* unused_time_ = nullptr;
    float* handover_ = nullptr;  // the output half's hand-over buffer
};

class ug_feedback_delay_out : public ug_base {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void AllocateBuffers() override;
    void Open() override;
    void HandleEvent(UEvent* e) override;

    // One sub-block of what the input half handed over, by buffer index. Set up at
    // AllocateBuffers.
    float* handover() { return handover_.data(); }

private:
    void ProcessStream(int offset, int count);
    void ProcessSettling(int offset, int count);

    float* unused_input_ = nullptr;  // the input lives on the input half
    float* output_ = nullptr;
    float* delay_time_out_ = nullptr;
    std::vector<float> handover_;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kFeedbackDelayDescriptions[] = {
    {"Feedback Delay", ModuleCategory::kDelaysAndHold, ModuleSide::kAudio,
     "A delay of one sub-block (about 2 ms) that makes a feedback loop allowed: put it in the loop "
     "and a signal may be fed back to an earlier module. \"Delay Time Out\" gives the delay in "
     "milliseconds, as volts."},
};

}  // namespace md
