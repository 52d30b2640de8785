#include "modules/delay.h"

#include <algorithm>
#include <array>
#include <cmath>


namespace md {

namespace {

// Far below hearing (-400 dB) counts as silence. Adding and removing 1e-18 would not do in a
// feedback loop: it rounds to steps of about 1e-25, and with feedback above 0.75 a value of
// two steps rounds back to itself, so echoes would never die and the module never sleep.
inline float QuietToZero(float v) {
    return std::fabs(v) < 1e-20f ? 0.0f : v;
}

}  // namespace

std::unique_ptr<ug_base> ug_delay::CreateInstance() const {
    return std::make_unique<ug_delay>();
}

void ug_delay::ListInterface(InterfaceList& list) {
    ListPlugs(list, "5", "5,-5,5,-5", "Varies the delay time dynamically ( -5V to +5V )", "0.25");
}

void ug_delay::ListPlugs(InterfaceList& list, const char* modulation_default,
                         const char* modulation_range, const char* modulation_hint,
                         const char* time_default) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_,      DR_IN,        PT_AUDIO, "Signal In",          "",                 "",               kNoAudioDefault));
    list.push_back(InterfaceObject::Make(&modulation_, DR_IN,        PT_AUDIO, "Modulation",         modulation_default, modulation_range, kAudioDefault, modulation_hint));
    list.push_back(InterfaceObject::Make(&output_,     DR_OUT,       PT_AUDIO, "Signal Out"));
    list.push_back(InterfaceObject::Make(nullptr,      DR_PARAMETER, PT_FLOAT, "Delay Time (secs)",  time_default,       "",               0, "Max delay time in Seconds. Limited to maximum 10s.", &delay_time_));
    list.push_back(InterfaceObject::Make(nullptr,      DR_PARAMETER, PT_BOOL,  "Interpolate Output", "0",                "",               0, "Provides smoother modulation of delay time, but increases CPU load", &interpolate_));
    list.push_back(InterfaceObject::Make(&feedback_,   DR_IN,        PT_AUDIO, "Feedback",           "0",                "10,0,10,0",      kAudioDefault));
    // clang-format on
}

void ug_delay::Open() {
    ug_base::Open();
    const size_t capacity = static_cast<size_t>(MaxLength());
    if (buffer_.size() != capacity) buffer_.assign(capacity, 0.0f);
    n_ = 0;  // a new start clears what the time reads
    Resize();
    Choose(position, true);
}

int ug_delay::MaxLength() const {
    return std::max(1, static_cast<int>(kMaxSeconds * sample_rate()));
}

void ug_delay::Resize() {
    const float rate = sample_rate();
    const float seconds = std::isfinite(delay_time_) ? delay_time_ : 0.0f;
    const float samples = std::clamp(rate * seconds, 1.0f, kMaxSeconds * rate);
    const int n = std::clamp(static_cast<int>(samples), 1, static_cast<int>(buffer_.size()));
    // A new time of the same length in samples keeps the buffer: zeroing it would cut the
    // echoes for nothing (a patch change that sends the same time again, say).
    if (n == n_) return;
    n_ = n;
    std::fill_n(buffer_.begin(), n, 0.0f);
    write_ = 0;
    last_out_ = 0.0f;
}

void ug_delay::SetOffset(float m) {
    const float n = static_cast<float>(n_);
    float d = (ModulationTop() - m) * n;
    // A NaN or huge Modulation must not reach the integer conversion.
    if (!(d >= 0.0f)) d = 0.0f;
    if (d > n) d = n;
    const int whole = static_cast<int>(d);
    fraction_ = d - static_cast<float>(whole);
    read_offset_ = std::clamp(whole, 1, n_);
}

void ug_delay::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState) {
    const UPlug* to = connection ? connection->to : nullptr;
    if (to == plug(pn_delay_time)) Resize();
    Choose(time, to == plug(pn_signal_in) || to == plug(pn_delay_time));
}

void ug_delay::Choose(uint32_t time, bool input_changed) {
    const bool mod_streams = plug(pn_modulation)->state == ST_RUN;
    const bool fb_streams = plug(pn_feedback)->state == ST_RUN;
    if (!mod_streams) SetOffset(modulation_[BufferOffset()]);
    static constexpr std::array<Loop, 8> kLoops = {
        &ug_delay::Process<false, false, false>, &ug_delay::Process<false, false, true>,
        &ug_delay::Process<false, true, false>,  &ug_delay::Process<false, true, true>,
        &ug_delay::Process<true, false, false>,  &ug_delay::Process<true, false, true>,
        &ug_delay::Process<true, true, false>,   &ug_delay::Process<true, true, true>,
    };
    loop_ = kLoops[(interpolate_ ? 4 : 0) | (mod_streams ? 2 : 0) | (fb_streams ? 1 : 0)];
    steady_ = 0;
    steady_value_ = std::nanf("");
    if (plug(pn_signal_in)->state == ST_RUN) {
        SetProcess(loop_);
    } else {
        SetProcess(&ug_delay::ProcessStatic);
    }
    // Any change can move what the buffer holds or where it is read.
    if (input_changed || plug(pn_signal_out)->state != ST_RUN) {
        plug(pn_signal_out)->TransmitState(time, ST_RUN);
    }
}

template <bool kInterpolate, bool kModStreams, bool kFeedbackStreams>
void ug_delay::Process(int offset, int count) {
    const float* in = input_ + offset;
    const float* mod = modulation_ + offset;
    const float* fb = feedback_ + offset;
    float* out = output_ + offset;
    float* buf = buffer_.data();
    const int n = n_;
    const float fb_static = fb[0];
    int w = write_;
    float y = last_out_;
    for (int i = 0; i < count; ++i) {
        if constexpr (kModStreams) SetOffset(mod[i]);
        const float f = kFeedbackStreams ? fb[i] : fb_static;
        const float v_in = in[i] + f * y;
        // One non-finite sample would otherwise circulate in the feedback loop for good.
        buf[w] = std::isfinite(v_in) ? v_in : 0.0f;
        int r = w + read_offset_;
        if (r >= n) r -= n;
        float v = buf[r];
        if constexpr (kInterpolate) {
            int r1 = r + 1;
            if (r1 >= n) r1 -= n;
            v = (1.0f - fraction_) * v + fraction_ * buf[r1];
        }
        y = QuietToZero(v);
        out[i] = y;
        if (++w >= n) w = 0;
    }
    write_ = w;
    last_out_ = y;
}

void ug_delay::ProcessStatic(int offset, int count) {
    (this->*loop_)(offset, count);
    const float* out = output_ + offset;
    float previous = steady_value_;
    for (int i = 0; i < count; ++i) {
        steady_ = out[i] == previous ? steady_ + 1 : 0;
        previous = out[i];
    }
    steady_value_ = previous;
    if (steady_ > n_) {
        ResetStaticCount();
        SetProcess(&ug_delay::ProcessConstant);
        plug(pn_signal_out)->TransmitState(position + static_cast<uint32_t>(count), ST_STATIC);
    }
}

void ug_delay::ProcessConstant(int offset, int count) {
    std::fill_n(output_ + offset, count, last_out_);
    CountStaticSamples(count);
}

// ---- Delay2 -----------------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_delay2::CreateInstance() const {
    return std::make_unique<ug_delay2>();
}

void ug_delay2::ListInterface(InterfaceList& list) {
    ListPlugs(list, "10", "10,0,10,0", "Varies the delay time dynamically ( 0 to 10V )", "1.0");
}

}  // namespace md
