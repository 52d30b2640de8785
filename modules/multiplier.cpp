/*
 * Multiplies Input 1 by Input 2 per sample, in sample units: 0.5 times 0.2 gives 0.1, the hint's 5
 * V times 2 V giving 1 V. Choose runs from Open and on each plug state change; it picks one of
 * four process routines from which inputs stream and sets the output's state to match. A static
 * input is read once, at the offset a call starts from, and that value serves the whole call.
 */
#include "modules/multiplier.h"

#include <algorithm>

namespace md {

namespace {

constexpr const char* kMultiplyHint =
    "The 2 inputs are Multiplied. Then 'normalised' eg 5V multiplied by 2 V = 1V, (5 * 2 ) / 10 ";

}  // namespace

std::unique_ptr<ug_base> ug_multiplier::CreateInstance() const {
    return std::make_unique<ug_multiplier>();
}

void ug_multiplier::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_1_, DR_IN,  PT_AUDIO, "Input 1", "8", "", kNoAudioDefault, kMultiplyHint));
    list.push_back(InterfaceObject::Make(&input_2_, DR_IN,  PT_AUDIO, "Input 2", "8", "", kNoAudioDefault));
    list.push_back(InterfaceObject::Make(&output_,  DR_OUT, PT_AUDIO, "Output",  "0"));
    // clang-format on
}

void ug_multiplier::Open() {
    ug_base::Open();
    Choose(position);
}

void ug_multiplier::OnPlugStateChange(uint32_t time, UConnection*, StreamState) {
    Choose(time);
}

void ug_multiplier::Choose(uint32_t time) {
    // The buffer index of the current time; static inputs are sampled there.
    const int index = BufferOffset();
    const bool a_streams = plug(pn_input_1)->state == ST_RUN;
    const bool b_streams = plug(pn_input_2)->state == ST_RUN;
    const float a = input_1_[index];
    const float b = input_2_[index];
    UPlug* out = plug(pn_output);
    // The product cannot vary when either input is a static zero, or when neither input streams.
    if ((!a_streams && a == 0.0f) || (!b_streams && b == 0.0f) || (!a_streams && !b_streams)) {
        // If one input still streams, this branch was taken for the other's static zero, so the
        // product is 0. With both static it is their product: 0.5 and 0.2 give 0.1.
        constant_ = a_streams || b_streams ? 0.0f : a * b;
        SetProcess(&ug_multiplier::ProcessConstant);
        // Restarts the count that ProcessConstant adds to through CountStaticSamples.
        ResetStaticCount();
        out->TransmitState(time, ST_STATIC);
        return;
    }
    if (a_streams && b_streams) {
        SetProcess(&ug_multiplier::ProcessBoth);
    } else if (a_streams) {
        SetProcess(&ug_multiplier::ProcessFirst);
    } else {
        SetProcess(&ug_multiplier::ProcessSecond);
    }
    out->TransmitState(time, ST_RUN);
}

void ug_multiplier::ProcessConstant(int offset, int count) {
    std::fill_n(output_ + offset, count, constant_);
    CountStaticSamples(count);
}

void ug_multiplier::ProcessBoth(int offset, int count) {
    const float* a = input_1_ + offset;
    const float* b = input_2_ + offset;
    float* out = output_ + offset;
    for (int i = 0; i < count; ++i) out[i] = a[i] * b[i];
}

void ug_multiplier::ProcessFirst(int offset, int count) {
    const float* a = input_1_ + offset;
    // Input 2 is static here, so its sample at the start of the call stands for every sample.
    const float k = input_2_[offset];
    float* out = output_ + offset;
    for (int i = 0; i < count; ++i) out[i] = a[i] * k;
}

void ug_multiplier::ProcessSecond(int offset, int count) {
    // Input 1 is static here; one read serves the whole call.
    const float k = input_1_[offset];
    const float* b = input_2_ + offset;
    float* out = output_ + offset;
    for (int i = 0; i < count; ++i) out[i] = k * b[i];
}

}  // namespace md
