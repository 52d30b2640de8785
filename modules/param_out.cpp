/*
 * Measures "Signal in" and hands readings to the control base. Open turns Update Rate into a
 * report period and, by Response, picks the coefficients and one Process instantiation, whose
 * Smoothing::Step updates smoothed_ each sample. Each period ends in TakeReading, which gives
 * smoothed_, the period maximum, the held maximum or the period mean. A changed reading goes to
 * reported_ and ReportToDocument, and Normalised and WriteValue read it from there. A repeated
 * reading while the input does not stream parks the unit in ProcessSettled until OnPlugStateChange
 * restores measure_.
 */
#include "modules/param_out.h"

#include <algorithm>
#include <cmath>

#include "modules/denormal.h"

namespace md {

namespace {

constexpr const char* kResponses = "VU,PPM,Peak,HeadRoom, DC (Fast), DC Average";
constexpr const char* kScales = "Volts,dB,VU Stretch (-20 to +3)";

// A one-pole coefficient reaching 1 - 1/e of a step in `seconds`.
float OnePole(float seconds, float rate) {
    // The state keeps k of its distance to the target each sample, so it covers 1 - 1/e in seconds
    // * rate samples; 1 s at 44100 Hz gives k = exp(-1/44100).
    return std::exp(-1.0f / (seconds * rate));
}

}  // namespace

std::unique_ptr<ug_base> ug_param_float_out::CreateInstance() const {
    return std::make_unique<ug_param_float_out>();
}

void ug_param_float_out::ListInterface(InterfaceList& list) {
    using plug_flag::kGuiPlug;
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_, DR_IN, PT_AUDIO, "Signal in", "0", "", plug_flag::kNoAudioDefault, "The signal whose level is shown"));
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_FLOAT, "Unscaled Value", "0", "", kGuiPlug, "The level in volts"));
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_FLOAT, "Scaled Value", "0", "", kGuiPlug, "The level on the chosen scale between Lo Value (0) and Hi Value (1)"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_FLOAT, "Hi Value", "10", "", 0, "The top of the scale (volts or dB); 0 VU on the VU scale", &hi_));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_FLOAT, "Lo Value", "0", "", 0, "The bottom of the scale (volts or dB)", &lo_));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Scale", "0", kScales, 0, "How the level is shown"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_TEXT, "Short Name", "", "", 0, "The name the host shows where there is little room"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_TEXT, "Long Name", "", "", 0, "The name the host shows"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Response", "0", kResponses, 0, "How the level is measured", &response_));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_FLOAT, "Update Rate", "10", "", 0, "Readings per second", &update_rate_));
    // clang-format on
    ListControlPlugs(list);
}

void ug_param_float_out::Open() {
    const float rate = sample_rate();
    // A NaN or infinite rate means 10 readings a second, and others are held to 0.1..100. At 44100
    // Hz, 10 gives 4410 samples per report and 0.1 gives 441000; the max keeps at least one
    // sample.
    const float per_second = std::isfinite(update_rate_) ? std::clamp(update_rate_, 0.1f, 100.0f)
                                                         : 10.0f;
    samples_per_report_ = std::max(1, static_cast<int>(rate / per_second));
    until_report_ = samples_per_report_;
    switch (response_) {
        case kVu:
            // A VU meter reads 99 % of a steady level after 300 ms: the mean square gets
            // to 0.99^2 of it, 3.917 time constants.
            k_attack_ = k_release_ = OnePole(0.3f / 3.917f, rate);
            // At 44100 Hz the time constant of 0.3 / 3.917 s is about 3378 samples, so k is about
            // 0.9997; TakeReading returns the square root of this mean square.
            measure_ = &ug_param_float_out::Process<VuSmoothing>;
            break;
        case kPpm:
            // 10 ms spread over 2.2 time constants leaves e^-2.2, about 0.11, of a step after 10
            // ms.
            k_attack_ = OnePole(0.01f / 2.2f, rate);
            // 20 dB (to a tenth) in 1.7 s.
            k_release_ = std::pow(0.1f, 1.0f / (1.7f * rate));
            measure_ = &ug_param_float_out::Process<PpmSmoothing>;
            break;
        case kDcAverage:
            k_attack_ = k_release_ = OnePole(1.0f, rate);
            measure_ = &ug_param_float_out::Process<DcSmoothing>;
            break;
        default:  // Peak, HeadRoom and DC (Fast) read the period's maximum or sum alone
            k_attack_ = k_release_ = OnePole(1.0f, rate);
            measure_ = &ug_param_float_out::Process<NoSmoothing>;
            break;
    }
    // HeadRoom's hold is cleared here and nowhere else.
    smoothed_ = period_max_ = hold_max_ = 0.0f;
    period_sum_ = 0.0;
    period_count_ = 0;
    reported_ = 0.0;
    SetProcess(measure_);
    ug_control::Open();
}

struct ug_param_float_out::VuSmoothing {
    static float Step(float s, float x, float /*m*/, float k_attack, float /*k_release*/) {
        return FlushDenormal(x * x + (s - x * x) * k_attack);
    }
};

struct ug_param_float_out::PpmSmoothing {
    static float Step(float s, float /*x*/, float m, float k_attack, float k_release) {
        return FlushDenormal(m > s ? m + (s - m) * k_attack : s * k_release);
    }
};

struct ug_param_float_out::DcSmoothing {
    static float Step(float s, float x, float /*m*/, float k_attack, float /*k_release*/) {
        return FlushDenormal(x + (s - x) * k_attack);
    }
};

struct ug_param_float_out::NoSmoothing {
    static float Step(float s, float, float, float, float) { return s; }
};

template <class Smoothing>
void ug_param_float_out::Process(int offset, int count) {
    // Works on local copies and writes them back at each report, so TakeReading sees the finished
    // period, and again at the end of the block.
    const float* in = input_ + offset;
    float s = smoothed_;
    float peak = period_max_;
    double sum = period_sum_;
    int n = period_count_;
    for (int i = 0; i < count; ++i) {
        // A NaN or infinite sample counts as 0, so it can't stick in smoothed_ or the sum.
        const float x = std::isfinite(in[i]) ? in[i] : 0.0f;
        const float m = std::fabs(x);
        peak = std::max(peak, m);
        sum += x;
        ++n;
        s = Smoothing::Step(s, x, m, k_attack_, k_release_);
        if (--until_report_ == 0) {
            smoothed_ = s;
            period_max_ = peak;
            period_sum_ = sum;
            period_count_ = n;
            const float reading = TakeReading();
            peak = 0.0f;
            sum = 0.0;
            n = 0;
            until_report_ = samples_per_report_;
            // Readings are in sample units: 0.5 becomes 5 V in reported_.
            const double volts = static_cast<double>(reading) * 10.0;
            if (volts != reported_) {
                reported_ = volts;
                ReportToDocument();
            } else if (plug(pn_signal_in)->state != ST_RUN) {
                // A steady input read the same twice: nothing more to tell until it moves.
                smoothed_ = s;
                period_max_ = peak;
                period_sum_ = sum;
                period_count_ = n;
                ResetStaticCount();
                // ProcessSettled only counts static samples for the rest of this block and after
                // it.
                SetProcess(&ug_param_float_out::ProcessSettled);
                return ProcessSettled(offset + i + 1, count - i - 1);
            }
        }
    }
    smoothed_ = s;
    period_max_ = peak;
    period_sum_ = sum;
    period_count_ = n;
}

void ug_param_float_out::ProcessSettled(int /*offset*/, int count) {
    CountStaticSamples(count);
}

void ug_param_float_out::OnPlugStateChange(uint32_t /*time*/, UConnection* /*connection*/,
                                           StreamState /*state*/) {
    // measure_ is null until Open has chosen a loop, so a state change before then leaves the
    // process as it is.
    if (measure_ != nullptr) SetProcess(measure_);
}

float ug_param_float_out::TakeReading() {
    // Raised at every reading whatever the response; only HeadRoom reports it.
    hold_max_ = std::max(hold_max_, period_max_);
    switch (response_) {
        case kVu:
            return std::sqrt(smoothed_);
        case kPpm:
        case kDcAverage:
            return smoothed_;
        case kPeak:
            return period_max_;
        case kHeadRoom:
            return hold_max_;
        case kDcFast:
            // An empty period gives 0 instead of dividing by zero.
            return period_count_ > 0 ? static_cast<float>(period_sum_ / period_count_) : 0.0f;
        default:
            return 0.0f;
    }
}

float ug_param_float_out::Normalised() const {
    // Maps reported_ from lo_..hi_ onto 0..1: lo 0, hi 10 and 5 V give 0.5, 12 V clamps to 1, and
    // reversed ends (hi 0, lo 10) turn 2 V into 0.8; equal ends or a NaN ratio give 0.
    const double span = static_cast<double>(hi_) - lo_;
    if (span == 0.0) return 0.0f;
    const double x = (reported_ - lo_) / span;
    return std::isnan(x) ? 0.0f : static_cast<float>(std::clamp(x, 0.0, 1.0));
}

void ug_param_float_out::WriteValue(my_output_stream& out) const {
    // Writes the double's raw bytes, so the reader takes sizeof(double) bytes in the same
    // representation.
    out.write(&reported_, sizeof reported_);
}

}  // namespace md
