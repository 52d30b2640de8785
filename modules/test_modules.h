// Modules kept so that patches made for testing filters still load: "Freq Response Test"
// (UFreqResp) and "Thrasher" (UThrasher).
//
// "Freq Response Test" does no work in this runtime: its outputs stay stopped and it sleeps.
//
// "Thrasher" stresses whatever its outputs drive (typically a filter's frequency and
// resonance inputs) with abrupt control changes: at Open it seeds its random generator from the
// clock and waits 0 to 15 samples (chosen at random), then steps once through a cycle of
// "Number of test points" steps (2 to 64), one step every 16 samples. Step k of n sets "Freq"
// to a random level on the k-th rung of a ladder from 0 V to 10 V (so the cycle sweeps the
// whole range, jumping within each rung), and "Resonance" alternately to 0 V and to a random
// level between 5 V and 10 V. After the cycle both outputs hold 0 V and the unit sleeps.
//
// Threads: construction, ListInterface and Open at setup; the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

class UFreqResp : public ug_base {
public:
    enum { pn_signal_in, pn_osc_freq, pn_flt_freq, pn_test_points };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Nothing to start: the unit sleeps at once.
    void Open() override;

private:
    float* input_ = nullptr;
    float* osc_freq_ = nullptr;
    float* flt_freq_ = nullptr;
    double* test_points_ = nullptr;  // bound at Open to the setting
};

class UThrasher : public ug_base {
public:
    enum { pn_signal_in, pn_freq, pn_resonance, pn_test_points };
    static constexpr int kStepLength = 16;
    static constexpr int kMinSteps = 2;
    static constexpr int kMaxSteps = 64;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

    // Steps in the cycle, from "Number of test points".
    int steps() const { return steps_; }

    // The generator, exposed so that a test can seed it: xorshift32, never 0.
    void Seed(uint32_t seed) { random_ = seed != 0 ? seed : 1u; }

private:
    void Step();
    void Hold(int offset, int count);
    float Random();  // 0 … 1

    float* input_ = nullptr;
    float* freq_ = nullptr;
    float* resonance_ = nullptr;
    double* test_points_ = nullptr;
    int steps_ = 20;
    int step_ = 0;
    uint32_t random_ = 1;
    float freq_value_ = 0.0f;
    float resonance_value_ = 0.0f;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kTestModuleDescriptions[] = {
    {"Freq Response Test", ModuleCategory::kRetired, ModuleSide::kAudio,
     "Kept so that old filter-test patches load: it does nothing in this runtime."},
    {"Thrasher", ModuleCategory::kSystem, ModuleSide::kAudio,
     "A test module that stresses what it drives with abrupt control changes: once, at start, it "
     "sweeps its \"Freq\" and \"Resonance\" outputs through random steps, then holds 0 V. For "
     "checking that a filter stays stable."},
};

}  // namespace md
