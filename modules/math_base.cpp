/*
 * Runs the control flow shared by the two-input and one-input arithmetic bases. On open and on
 * each input state change, Choose does one of two things. It either computes one constant and
 * installs a filler that lets the unit sleep, or it installs a streaming loop. Then it sends the
 * output's new state, stamped with the time of the change.
 */
#include "modules/math_base.h"

#include <algorithm>

namespace md {

// ---- ug_math_base ---------------------------------------------------------------------------

void ug_math_base::Open() {
    ug_base::Open();
    Choose(position);
}

void ug_math_base::OnPlugStateChange(uint32_t time, UConnection*, StreamState) {
    Choose(time);
}

void ug_math_base::Choose(uint32_t time) {
    // Settings are read first, so that the constant or loop chosen uses their present values.
    ReadSettings();
    const bool a_streams = plug(pn_input_1)->state == ST_RUN;
    const bool b_streams = plug(pn_input_2)->state == ST_RUN;
    UPlug* out = plug(pn_output);
    if (!a_streams && !b_streams) {
        // With both inputs static, one sample at the block's offset stands for all of them.
        const int index = BufferOffset();
        constant_ = Constant(input_1_[index], input_2_[index]);
        SetProcess(&ug_math_base::ProcessConstant);
        // The sleep count restarts at each change, so the unit sleeps only after a full run of
        // held output.
        ResetStaticCount();
        out->TransmitState(time, ST_STATIC);
        return;
    }
    // At least one of the two flags is true here.
    ChooseLoop(a_streams, b_streams);
    out->TransmitState(time, ST_RUN);
}

void ug_math_base::ProcessConstant(int offset, int count) {
    std::fill_n(output_ + offset, count, constant_);
    // Counting samples lets the engine put the unit to sleep once the held output has filled its
    // buffers.
    CountStaticSamples(count);
}

// ---- ug_generic_1_1 -------------------------------------------------------------------------

void ug_generic_1_1::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_,  DR_IN,  PT_AUDIO, "Signal in",  "0", "", plug_flag::kAudioDefault));
    list.push_back(InterfaceObject::Make(&output_, DR_OUT, PT_AUDIO, "Signal Out"));
    // clang-format on
}

void ug_generic_1_1::Open() {
    ug_base::Open();
    Choose(position);
}

void ug_generic_1_1::OnPlugStateChange(uint32_t time, UConnection*, StreamState) {
    Choose(time);
}

void ug_generic_1_1::Choose(uint32_t time) {
    UPlug* out = plug(pn_output);
    if (plug(pn_input)->state == ST_RUN) {
        ChooseStreamLoop();
        out->TransmitState(time, ST_RUN);
        return;
    }
    // The input is static, so one sample gives the constant for every later block until the next
    // state change.
    constant_ = Constant(input_[BufferOffset()]);
    SetProcess(&ug_generic_1_1::ProcessConstant);
    ResetStaticCount();
    out->TransmitState(time, ST_STATIC);
}

void ug_generic_1_1::ProcessConstant(int offset, int count) {
    std::fill_n(output_ + offset, count, constant_);
    CountStaticSamples(count);
}

}  // namespace md
