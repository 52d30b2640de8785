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

#include "document/module_info.h"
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

// What the module reference says of the types made here.
inline constexpr ModuleDescription kCounterDescriptions[] = {
    {"Step Counter", ModuleCategory::kLogic, ModuleSide::kAudio,
     "Steps a 5 V level along its outputs: each rising \"Clock\" moves it to the next, wrapping "
     "round after the last, and \"Reset\" takes it back to the first. Connecting an output adds "
     "another; drives chains of gates or a switch."},
    {"Step Counter2", ModuleCategory::kLogic, ModuleSide::kAudio,
     "The \"Step Counter\" that ignores a clock edge at the very start, so that the first output "
     "really is the first step."},
    {"Decade Counter", ModuleCategory::kLogic, ModuleSide::kAudio,
     "A step counter over ten outputs, \"B0\" to \"B9\": each rising \"Clock\" moves the 5 V level "
     "one output on."},
    {"Binary Counter", ModuleCategory::kLogic, ModuleSide::kAudio,
     "Counts rising \"Clock\" edges in binary: \"B0\" to \"B7\" show the count's eight low bits as "
     "5 V or 0 V, so each output divides the clock by the next power of two."},
    {"Shift Register", ModuleCategory::kLogic, ModuleSide::kAudio,
     "At each rising \"Clock\" the level of \"Input\" enters \"B0\" and every bit moves one output "
     "on, to \"B9\". Echoes of gate patterns, and pseudo-random sequences when fed back."},
};

}  // namespace md
