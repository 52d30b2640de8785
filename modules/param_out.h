// "Patch Parameter - Level Out" (ug_param_float_out): measures the level of "Signal in" and
// reports it to its panel control a few times a second, so the panel (and the host, as an
// output parameter) can show it. "Response" chooses the measurement:
//   VU          RMS reaching 99 % of a steady level in 300 ms;
//   PPM         quasi-peak: 10 ms attack, falling 20 dB in 1.7 s;
//   Peak        the highest magnitude since the last report;
//   HeadRoom    the highest magnitude since the engine started (never falls);
//   DC (Fast)   the mean since the last report;
//   DC Average  the mean with a 1 s time constant.
// The value is in volts (1.0 = 10 V); the panel side scales it for display.
//
// Plugs: "Signal in", the GUI-side "Unscaled Value" and "Scaled Value", "Hi Value",
// "Lo Value", "Scale", "Short Name", "Long Name", "Response", "Update Rate", then the
// control plug set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/module_info.h"
#include "modules/control.h"

namespace md {

class ug_param_float_out : public ug_control {
public:
    enum {
        pn_signal_in,
        pn_unscaled,
        pn_scaled,
        pn_hi_value,
        pn_lo_value,
        pn_scale,
        pn_short_name,
        pn_long_name,
        pn_response,
        pn_update_rate
    };
    enum Response : int16_t { kVu, kPpm, kPeak, kHeadRoom, kDcFast, kDcAverage };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    // The input moved: measuring again.
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    // The last reported level, in volts.
    double value() const { return reported_; }

protected:
    float Normalised() const override;
    void WriteValue(my_output_stream& out) const override;

private:
    // The smoothing of each response, one sample at a time (`m` is |x|).
    struct VuSmoothing;
    struct PpmSmoothing;
    struct DcSmoothing;
    struct NoSmoothing;

    // Measures with the smoothing the response chose at Open.
    template <class Smoothing>
    void Process(int offset, int count);
    // A steady input, read and reported: the unit sleeps.
    void ProcessSettled(int offset, int count);
    // The level the response gives now, in sample units; starts the next period.
    float TakeReading();

    float* input_ = nullptr;
    float lo_ = 0.0f;
    float hi_ = 10.0f;
    int16_t response_ = kVu;
    float update_rate_ = 10.0f;  // reports per second

    // Measurement state.
    float smoothed_ = 0.0f;   // VU: mean square; PPM: quasi-peak; DC Average: mean
    float period_max_ = 0.0f;
    float hold_max_ = 0.0f;
    double period_sum_ = 0.0;
    int period_count_ = 0;
    float k_attack_ = 0.0f;
    float k_release_ = 0.0f;
    void (ug_param_float_out::*measure_)(int, int) = nullptr;  // chosen at Open
    int samples_per_report_ = 4410;
    int until_report_ = 0;
    double reported_ = 0.0;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kLevelOutDescriptions[] = {
    {"Patch Parameter - Level Out", ModuleCategory::kMeters, ModuleSide::kAudio,
     "Measures the level of \"Signal in\" (VU, peak-programme, peak, headroom or DC) a few times a "
     "second and shows it on the panel in volts, decibels or on a VU face; the host can read it as "
     "a parameter."},
};

}  // namespace md
