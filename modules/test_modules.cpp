/*
 * Implements two test units. UFreqResp only lists its plugs and sleeps. UThrasher clamps its step
 * count from the test-points setting at Open, seeds an xorshift generator and schedules Step after
 * a random delay. Each Step sets new held levels and reschedules itself kStepLength samples later
 * until the cycle ends. It also restarts Hold, which fills both outputs and counts static samples.
 */
#include "modules/test_modules.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace md {

// --- UFreqResp ------------------------------------------------------------------------------

std::unique_ptr<ug_base> UFreqResp::CreateInstance() const {
    return std::make_unique<UFreqResp>();
}

void UFreqResp::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_,    DR_IN,  PT_AUDIO, "Signal in", "0", "", plug_flag::kNoAudioDefault));
    list.push_back(InterfaceObject::Make(&osc_freq_, DR_OUT, PT_AUDIO, "Osc Freq"));
    list.push_back(InterfaceObject::Make(&flt_freq_, DR_OUT, PT_AUDIO, "Flt Freq"));
    list.push_back(InterfaceObject::Make(nullptr,    DR_PARAMETER, PT_DOUBLE, "Number of test points", "20", "", 0, "", &test_points_));
    // clang-format on
}

void UFreqResp::Open() {
    ug_base::Open();
    SetProcess(&ug_base::SleepProcess);
}

// --- UThrasher ------------------------------------------------------------------------------

std::unique_ptr<ug_base> UThrasher::CreateInstance() const {
    return std::make_unique<UThrasher>();
}

void UThrasher::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_,     DR_IN,  PT_AUDIO, "Signal in", "0"));
    list.push_back(InterfaceObject::Make(&freq_,      DR_OUT, PT_AUDIO, "Freq"));
    list.push_back(InterfaceObject::Make(&resonance_, DR_OUT, PT_AUDIO, "Resonance"));
    list.push_back(InterfaceObject::Make(nullptr,     DR_PARAMETER, PT_DOUBLE, "Number of test points", "20", "", 0, "", &test_points_));
    // clang-format on
}

void UThrasher::Open() {
    ug_base::Open();
    // An unbound setting falls back to 20.
    const double points = test_points_ != nullptr ? *test_points_ : 20.0;
    // NaN or infinity also gives 20; after rounding, 100.4 clamps to 64 and 1.6 gives 2.
    const double n = std::isfinite(points) ? std::round(points) : 20.0;
    steps_ = static_cast<int>(std::clamp(n, static_cast<double>(kMinSteps),
                                         static_cast<double>(kMaxSteps)));
    step_ = 0;
    freq_value_ = resonance_value_ = 0.0f;
    Seed(static_cast<uint32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    ResetStaticCount();
    SetProcess(&UThrasher::Hold);
    // Random() is below 1, so the product truncates to a wait of 0 to 15 samples.
    const auto wait = static_cast<uint32_t>(Random() * 15.999f);
    RunAt(position + wait, &UThrasher::Step);
}

float UThrasher::Random() {
    // An xorshift32 step with shifts 13, 17 and 5; a nonzero state never becomes zero.
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    // The top 24 bits scaled by 2^-24 give a value in [0, 1).
    return static_cast<float>(random_ >> 8) * (1.0f / 16777216.0f);
}

void UThrasher::Step() {
    if (step_ < steps_) {
        const float rung = 1.0f / static_cast<float>(steps_);
        // With 4 steps, step 2 has rung 0.25 and Freq lands between 0.5 and 0.75, that is 5 V to
        // 7.5 V.
        freq_value_ = (static_cast<float>(step_) + Random()) * rung;
        // Even steps give 0; odd steps give between 0.5 and 1.
        resonance_value_ = step_ % 2 == 0 ? 0.0f : 0.5f + 0.5f * Random();
        ++step_;
        RunAt(position + kStepLength, &UThrasher::Step);
    } else {
        freq_value_ = resonance_value_ = 0.0f;  // the cycle is over: hold and sleep
    }
    SetProcess(&UThrasher::Hold);
    // Each change restarts the static countdown and marks both outputs static at this position, so
    // downstream sees every new level.
    ResetStaticCount();
    plug(pn_freq)->TransmitState(position, ST_STATIC);
    plug(pn_resonance)->TransmitState(position, ST_STATIC);
}

void UThrasher::Hold(int offset, int count) {
    std::fill_n(freq_ + offset, count, freq_value_);
    std::fill_n(resonance_ + offset, count, resonance_value_);
    CountStaticSamples(count);
}

}  // namespace md
