// The engine's MIDI budget: at most kPerSubBlock MIDI events are posted to units in one
// sub-block of the engine clock (each receiving unit counts; events posted between two
// process calls count toward the sub-block in progress). Beyond it events are dropped and
// counted, so that a flood of MIDI (a host or a hosted library sending tens of thousands of
// events at once) costs a bounded amount of work per block instead of stalling the audio
// thread. The drops of consecutive process calls make one burst, told to the user once, in
// one message, when a call passes without drops.
//
// Threads: audio thread only (the engine's).
#pragma once

#include <cstdint>

namespace md {

class EventBudget {
public:
    // Far above what any instrument plays: 2048 events in a sub-block of about 100 samples is
    // some 20 events per sample, every note, controller and receiving unit together. The
    // engine's event pool holds enough records for what that many events set going.
    static constexpr uint32_t kPerSubBlock = 2048;

    // Whether one more MIDI event may be posted in the sub-block starting at
    // `sub_block_start`; false, and counted, once its budget is spent.
    bool Admit(uint32_t sub_block_start) {
        if (sub_block_start != sub_block_) {
            sub_block_ = sub_block_start;
            used_ = 0;
        }
        if (used_ < kPerSubBlock) {
            ++used_;
            return true;
        }
        ++dropped_;
        return false;
    }

    // At the end of every process call: the count of a burst of drops that has just ended
    // (this call dropped nothing, the calls before it did); 0 otherwise.
    uint32_t EndOfCall() {
        if (dropped_ > 0) {
            burst_ += dropped_;
            dropped_ = 0;
            return 0;
        }
        const uint32_t ended = burst_;
        burst_ = 0;
        return ended;
    }

private:
    uint32_t sub_block_ = 0;
    uint32_t used_ = 0;
    uint32_t dropped_ = 0;  // in the current call
    uint32_t burst_ = 0;    // in the calls before it, while they kept dropping
};

}  // namespace md
