// Counters and the shift register, clocked by logic levels (logic_base.h); every output is a
// stepped output moving by a 4-sample linear ramp.
//   "Step Counter" (ug_logic_counter): a rising Reset sets the position to 0; a rising Clock
//     while Reset is low advances it, wrapping after the last "Out". The output at the
//     position is 5 V, the others 0. Output 0 is high from the start.
//   "Step Counter2" (ug_logic_counter2): the same, but a Clock edge at time 0 is ignored.
//   "Decade Counter" (ug_logic_decade): a step counter over B0 ... B9.
//   "Binary Counter" (ug_logic_Bin_Count): a rising Reset clears the count; a rising Clock
//     (Reset low, not at time 0) adds 1; B0 ... B7 show its eight low bits.
//   "Shift Register" (ug_logic_shift): a rising Reset clears it; a rising Clock shifts left
//     and takes the Input level as bit 0; B0 ... B9 show bits 0 ... 9.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/logic_base.h"

namespace md {

class ug_logic_counter : public ug_logic_complex {
public:
    enum { pn_clock, pn_reset, pn_first_out };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;

    int step() const { return step_; }

protected:
    std::vector<int> InputPlugs() const override { return {pn_clock, pn_reset}; }
    void OnLevels(uint32_t time, uint32_t changed) override;
    // Whether a Clock edge at time 0 counts.
    virtual bool ClockAtStart() const { return true; }

private:
    int step_ = 0;
};

class ug_logic_counter2 : public ug_logic_counter {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;

protected:
    bool ClockAtStart() const override { return false; }
};

class ug_logic_decade : public ug_logic_counter {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
};

class ug_logic_Bin_Count : public ug_logic_complex {
public:
    enum { pn_clock, pn_reset, pn_b0 };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;

protected:
    std::vector<int> InputPlugs() const override { return {pn_clock, pn_reset}; }
    void OnLevels(uint32_t time, uint32_t changed) override;

private:
    uint32_t count_ = 0;
};

class ug_logic_shift : public ug_logic_complex {
public:
    enum { pn_clock, pn_input, pn_reset, pn_b0 };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;

protected:
    std::vector<int> InputPlugs() const override { return {pn_clock, pn_input, pn_reset}; }
    void OnLevels(uint32_t time, uint32_t changed) override;

private:
    uint32_t bits_ = 0;
};

}  // namespace md
