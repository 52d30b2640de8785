/*
 * Generates a 1 kHz sine by advancing a phase angle each sample and writing half its sine.
 */
#include "modules/test_tone.h"

#include <cmath>


namespace md {

std::unique_ptr<ug_base> ug_test_tone::CreateInstance() const {
    return std::make_unique<ug_test_tone>();
}

void ug_test_tone::ListInterface(InterfaceList& list) {
    list.push_back(
        InterfaceObject::Make(&out_, DR_OUT, PT_AUDIO, "Signal Out", "0", "", 0, "Output Signal"));
}

void ug_test_tone::Open() {
    ug_base::Open();
    angle_ = 0.0f;
    // This is 2π·1000 radians per second over the sample rate: at 48000 Hz, about 0.1309 rad per
    // sample.
    step_ = 6283.1855f / sample_rate();
    SetProcess(&ug_test_tone::Process);
    // The output is marked running from the start.
    plug(pn_signal_out)->TransmitState(position, ST_RUN);
}

void ug_test_tone::Process(int offset, int count) {
    float* out = out_ + offset;
    float a = angle_;
    for (int i = 0; i < count; ++i) {
        a += step_;
        out[i] = 0.5f * std::sin(a);
        // Kept within one turn so the float angle never loses precision.
        if (a > 6.283185307179586) a -= 6.2831855f;
    }
    angle_ = a;
}

}  // namespace md
