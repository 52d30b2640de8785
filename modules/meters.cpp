#include "modules/meters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/control.h"
#include "document/module.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"

namespace md {

namespace {

constexpr float kLedOn = 100.0f;
// A volt meter on a steady input has settled once a report moves it by less than this
// (sample units: a micro-volt, far below what the panel shows).
constexpr double kSettledChange = 1e-7;
// The volt meter's running value is computed in steps of at most this many samples, so that
// the weight of the old value, 1000 - n, stays positive whatever the slice length.
constexpr int kLongestStep = 500;

}  // namespace

// --- MeterLink ------------------------------------------------------------------------------

void MeterLink::Open(ug_base& unit) {
    display_ = dynamic_cast<MeterDisplay*>(unit.document_module);
    document_ = unit.document_module;
    auto* master = dynamic_cast<MdAudioMaster*>(unit.engine);
    app_ = master != nullptr ? master->application() : nullptr;
}

void MeterLink::Report(float reading) {
    if (display_ == nullptr) return;
    display_->Publish(reading);
    if (display_->watched()) RequestRefresh();
}

void MeterLink::RequestRefresh() {
    if (app_ != nullptr && document_ != nullptr) app_->RequestRefresh(document_);
}

bool MeterLink::watched() const {
    return display_ != nullptr && display_->watched();
}

bool MeterLink::refresh_pending() const {
    return document_ != nullptr && document_->refresh_pending.load(std::memory_order_acquire);
}

// --- ug_led ---------------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_led::CreateInstance() const {
    return std::make_unique<ug_led>();
}

void ug_led::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_,     DR_IN,  PT_AUDIO, "Signal in", "0",     "",               kNoAudioDefault, "Input signal"));
    list.push_back(InterfaceObject::Make(&threshold_, DR_IN,  PT_AUDIO, "Threshold", "3.333", "100, 0, 10, 0",  kNoAudioDefault, "Voltage where light switches on"));
    list.push_back(InterfaceObject::Make(nullptr,     DR_PARAMETER, PT_ENUM, "Appearance", "0", "LED",          0,               "Not currently Used", &appearance_));
    list.push_back(InterfaceObject::Make(nullptr,     DR_IN,  PT_MIDI,  "MIDI In",   "",      "",               kHidden));
    list.push_back(InterfaceObject::Make(nullptr,     DR_OUT, PT_MIDI,  "MIDI Out",  "",      "",               kHidden));
    // clang-format on
}

void ug_led::Open() {
    ug_base::Open();
    link_.Open(*this);
    window_ = std::max(1, static_cast<int>(sample_rate() / 6.0f));
    lit_ = static_lit_ = false;
    reported_ = 0.0f;
    link_.Start(reported_);
    Choose();
    streamed_ = InputsStream();
    ScheduleWindow();
}

void ug_led::OnPlugStateChange(uint32_t, UConnection*, StreamState) {
    Choose();
    // A new constant may cross the threshold: check again for a window at least.
    streamed_ = streamed_ || InputsStream();
    if (!scheduled_) ScheduleWindow();
}

bool ug_led::InputsStream() const {
    return plug(pn_signal_in)->state == ST_RUN || plug(pn_threshold)->state == ST_RUN;
}

void ug_led::Choose() {
    if (InputsStream()) {
        SetProcess(&ug_led::ProcessStreaming);
    } else {
        ResetStaticCount();
        SetProcess(&ug_led::ProcessStatic);
    }
}

void ug_led::ProcessStreaming(int offset, int count) {
    const float* in = input_ + offset;
    const float* th = threshold_ + offset;
    bool lit = false;
    for (int i = 0; i < count; ++i) lit |= in[i] > th[i];
    lit_ = lit_ || lit;
}

void ug_led::ProcessStatic(int offset, int count) {
    // Held inputs: one comparison stands for every sample until they change.
    static_lit_ = input_[offset] > threshold_[offset];
    lit_ = lit_ || static_lit_;
    CountStaticSamples(count);
}

void ug_led::ScheduleWindow() {
    RunAt(position + static_cast<uint32_t>(window_), &ug_led::WindowTick);
    scheduled_ = true;
}

void ug_led::WindowTick() {
    scheduled_ = false;
    const bool settled = EndWindow();
    const bool streams = InputsStream();
    // The checks go on while the input streamed during the window that ended; after a whole
    // window of held inputs nothing can change until a state change starts them again.
    if (streamed_ || streams || !settled) ScheduleWindow();
    streamed_ = streams;
}

bool ug_led::EndWindow() {
    Report(lit_ ? kLedOn : 0.0f);
    // A held input that lies above the threshold lights the next window as well, whether or
    // not the unit has gone to sleep meanwhile.
    lit_ = !InputsStream() && static_lit_;
    return true;
}

void ug_led::Report(float value) {
    if (value == reported_) return;
    reported_ = value;
    link_.Report(value);
}

// --- ug_peak_meter --------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_peak_meter::CreateInstance() const {
    return std::make_unique<ug_peak_meter>();
}

void ug_peak_meter::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_,    DR_IN,  PT_AUDIO, "Signal in", "0", "", kNoAudioDefault, "Input signal"));
    list.push_back(InterfaceObject::Make(&response_, DR_IN,  PT_ENUM,  "Response",  "0", "Decibel, Linear"));
    list.push_back(InterfaceObject::Make(nullptr,    DR_IN,  PT_MIDI,  "MIDI In",   "",  "", kHidden));
    list.push_back(InterfaceObject::Make(nullptr,    DR_OUT, PT_MIDI,  "MIDI Out",  "",  "", kHidden));
    // clang-format on
}

void ug_peak_meter::Open() {
    seen_ = false;
    displayed_ = FloorOf(response_);
    ug_led::Open();
    reported_ = displayed_;
    link_.Start(reported_);
}

float ug_peak_meter::DisplayOf(float peak, int response) {
    if (response == kLinear) return 100.0f * peak;
    const float db = 22.5f * std::log10(std::max(2.0f * peak, 1e-12f)) + 90.0f;
    return std::max(db, -100.0f);
}

bool ug_peak_meter::InputsStream() const {
    return plug(pn_signal_in)->state == ST_RUN;
}

void ug_peak_meter::Choose() {
    if (InputsStream()) {
        static_input_ = false;
        SetProcess(&ug_peak_meter::ProcessStreaming);
    } else {
        ResetStaticCount();
        SetProcess(&ug_peak_meter::ProcessStatic);
    }
}

void ug_peak_meter::ProcessStreaming(int offset, int count) {
    const float* in = input_ + offset;
    float peak = seen_ ? peak_ : -std::numeric_limits<float>::infinity();
    for (int i = 0; i < count; ++i) peak = in[i] > peak ? in[i] : peak;  // NaN never wins
    if (peak > -std::numeric_limits<float>::infinity()) {
        peak_ = peak;
        seen_ = true;
    }
}

void ug_peak_meter::ProcessStatic(int offset, int count) {
    static_value_ = input_[offset];
    static_input_ = true;
    if (!seen_ || static_value_ > peak_) {
        peak_ = static_value_;
        seen_ = true;
    }
    CountStaticSamples(count);
}

bool ug_peak_meter::EndWindow() {
    const float target = DisplayOf(seen_ ? peak_ : 0.0f, response_);
    // Rises at once, falls by at most 20 per window.
    displayed_ = target >= displayed_ ? target : std::max(target, displayed_ - 20.0f);
    // A held input is the next window's peak too, whether or not the unit sleeps meanwhile.
    seen_ = static_input_ && !InputsStream();
    peak_ = static_value_;
    Report(displayed_);
    return displayed_ == target;
}

// --- ug_volt_meter --------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_volt_meter::CreateInstance() const {
    return std::make_unique<ug_volt_meter>();
}

void ug_volt_meter::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_, DR_IN,  PT_AUDIO, "Signal in", "0", "", kNoAudioDefault, "Input signal"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Mode", "0", "DC,AC RMS", 0, "Choose between DC Average Voltage, or AC RMS Voltage Readout", &mode_));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Update Rate", "0", "Regular=2, Fast=5", 0, "Chooses how often the display is updated", &update_rate_));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN,  PT_MIDI,  "MIDI In",   "",  "", kHidden));
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI,  "MIDI Out",  "",  "", kHidden));
    // clang-format on
}

void ug_volt_meter::Open() {
    ug_base::Open();
    link_.Open(*this);
    // The list holds 2 and 5 but its default is 0, which names no entry: a rate that isn't a
    // positive number of reports per second is taken as Regular (2), never as a division by 0.
    const int rate = update_rate_ > 0 ? std::min<int>(update_rate_, 100) : 2;
    period_ = std::max(1, static_cast<int>(sample_rate()) / rate);
    v_ = reported_ = last_tick_ = 0.0;
    link_.Start(0.0f);
    Choose();
    streamed_ = plug(pn_signal_in)->state == ST_RUN;
    RunAt(position + static_cast<uint32_t>(period_), &ug_volt_meter::ReportTick);
    scheduled_ = true;
}

void ug_volt_meter::OnPlugStateChange(uint32_t, UConnection*, StreamState) {
    Choose();
    streamed_ = true;  // the value moves towards the new input: follow it again
    if (!scheduled_) {
        RunAt(position + static_cast<uint32_t>(period_), &ug_volt_meter::ReportTick);
        scheduled_ = true;
    }
}

void ug_volt_meter::Choose() {
    const bool squares = mode_ == kAcRms;
    if (plug(pn_signal_in)->state == ST_RUN) {
        SetProcess(squares ? &ug_volt_meter::ProcessStreaming<true>
                           : &ug_volt_meter::ProcessStreaming<false>);
    } else {
        SetProcess(squares ? &ug_volt_meter::ProcessStatic<true>
                           : &ug_volt_meter::ProcessStatic<false>);
    }
}

void ug_volt_meter::Average(double sum, int n) {
    double v = (sum + static_cast<double>(1000 - n) * v_) * 0.001;
    // A non-finite sample would stay in the average for good: the block counts as silence.
    if (!std::isfinite(v)) v = static_cast<double>(1000 - n) * v_ * 0.001;
    // Decaying towards 0 it would reach the slow denormal range.
    v_ = std::fabs(v) < 1e-30 ? 0.0 : v;
}

template <bool kSquares>
void ug_volt_meter::ProcessStreaming(int offset, int count) {
    const float* in = input_ + offset;
    while (count > 0) {
        const int n = std::min(count, kLongestStep);
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const double x = in[i];
            sum += kSquares ? x * x : x;
        }
        Average(sum, n);
        in += n;
        count -= n;
    }
}

template <bool kSquares>
void ug_volt_meter::ProcessStatic(int offset, int count) {
    // The value keeps converging on a held input; its sum needs no loop.
    const double x = input_[offset];
    while (count > 0) {
        const int n = std::min(count, kLongestStep);
        Average((kSquares ? x * x : x) * n, n);
        count -= n;
    }
}

void ug_volt_meter::Settled(int, int count) {
    CountStaticSamples(count);
}

void ug_volt_meter::ReportTick() {
    scheduled_ = false;
    if (v_ != reported_) {
        reported_ = v_;
        link_.Report(static_cast<float>(v_));
    }
    const bool streams = plug(pn_signal_in)->state == ST_RUN;
    const bool settled = std::fabs(v_ - last_tick_) < kSettledChange;
    last_tick_ = v_;
    if (streams || streamed_ || !settled) {
        RunAt(position + static_cast<uint32_t>(period_), &ug_volt_meter::ReportTick);
        scheduled_ = true;
    } else {
        // Settled on a held input: nothing more to compute until it changes.
        ResetStaticCount();
        SetProcess(&ug_volt_meter::Settled);
    }
    streamed_ = streams;
}

}  // namespace md
