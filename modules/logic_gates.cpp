/*
 * Makes the gate units and runs the NOT gate. The NOT gate keeps its input's level in high_ and
 * its output value in constant_. Each streamed block is cut at the samples where that level flips,
 * and every piece is filled with constant_. Each flip is sent as ST_STATIC at its exact sample,
 * and the output plug is never told ST_RUN.
 */
#include "modules/logic_gates.h"

#include <algorithm>

namespace md {

std::unique_ptr<ug_base> ug_logic_AND::CreateInstance() const {
    return std::make_unique<ug_logic_AND>();
}
std::unique_ptr<ug_base> ug_logic_NAND::CreateInstance() const {
    return std::make_unique<ug_logic_NAND>();
}
std::unique_ptr<ug_base> ug_logic_OR::CreateInstance() const {
    return std::make_unique<ug_logic_OR>();
}
std::unique_ptr<ug_base> ug_logic_NOR::CreateInstance() const {
    return std::make_unique<ug_logic_NOR>();
}
std::unique_ptr<ug_base> ug_logic_XOR::CreateInstance() const {
    return std::make_unique<ug_logic_XOR>();
}

// ---- NOT ------------------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_logic_not::CreateInstance() const {
    return std::make_unique<ug_logic_not>();
}

void ug_logic_not::Open() {
    high_ = false;
    constant_ = kLogicOut;
    ug_base::Open();
    // Set transmits only on a change, so a low input at start would send nothing; the opening
    // state is sent here.
    plug(pn_output)->TransmitState(position, ST_STATIC);
    Choose(position);
}

void ug_logic_not::Set(uint32_t time, bool high, bool force) {
    // force skips this check; without it, an unchanged level would resend the same static state.
    if (high == high_ && !force) return;
    high_ = high;
    // A high input gives 0 and a low input gives kLogicOut.
    constant_ = high ? 0.0f : kLogicOut;
    ResetStaticCount();
    plug(pn_output)->TransmitState(time, ST_STATIC);
}

void ug_logic_not::Choose(uint32_t time) {
    // The present level goes in with the sample, as the hysteresis of logic_base.h needs.
    Set(time, LogicBit(input_[BufferOffset()], high_), false);
    if (plug(pn_input)->state == ST_RUN) {
        ChooseStreamLoop();
    } else {
        ResetStaticCount();
        // ProcessConstant fills constant_ and counts samples towards sleep.
        SetProcess(&ug_logic_not::ProcessConstant);
    }
}

void ug_logic_not::ChooseStreamLoop() {
    // A streaming input still yields a stepped output, built by ProcessStream.
    SetProcess(&ug_logic_not::ProcessStream);
}

void ug_logic_not::ProcessStream(int offset, int count) {
    const float* in = input_ + offset;
    float* out = output_ + offset;
    int i = 0;
    while (true) {
        // next is the first index from i where the level leaves high_, or count or more if it
        // stays.
        const int next = NextLogicChange(in, i, count, high_);
        std::fill(out + i, out + next, constant_);
        if (next >= count) return;
        // For example, with count 64 and a flip at 10, samples 0 to 9 keep the old value, Set
        // sends the new one at position + 10, and the loop resumes at 10.
        Set(position + static_cast<uint32_t>(next), !high_, false);
        i = next;
    }
}

}  // namespace md
