#include "modules/freq_analyser.h"

#include <algorithm>
#include <cmath>

#include "modules/fft.h"

namespace md {

namespace {

constexpr int kLog2Size = 10;
constexpr float kLinearScale = 0.08398438f;
constexpr float kLogScale = 1.025390625f;
constexpr float kFloorMagnitude = 1e-11f;
constexpr float kOctaves = 11.0f;
constexpr float kLowestFrequency = 10.0f;
// A held input's displays have settled once an analysis moves no point by more than this
// (display units; far below a pixel).
constexpr float kSettledChange = 1e-6f;

const RealFft& Transform() {
    static const RealFft fft(kLog2Size);
    return fft;
}

// w[i] = sin²(i × π/1024), with π/1024 as 0.0030679617.
const std::array<float, SpectrumAnalysis::kSize>& Window() {
    static const std::array<float, SpectrumAnalysis::kSize> window = [] {
        std::array<float, SpectrumAnalysis::kSize> w{};
        for (int i = 0; i < SpectrumAnalysis::kSize; ++i) {
            const float s = std::sin(static_cast<float>(i) * 0.0030679617f);
            w[static_cast<size_t>(i)] = s * s;
        }
        return w;
    }();
    return window;
}

// log10 of a magnitude, the floor standing for anything smaller (and for NaN).
float LogOf(float m) {
    return std::log10(m > kFloorMagnitude ? m : kFloorMagnitude);
}

}  // namespace

// --- SpectrumAnalysis -------------------------------------------------------------------------

SpectrumAnalysis::SpectrumAnalysis(float sample_rate) {
    (void)Transform();
    (void)Window();
    // Point i is centred c = i × s octaves above 10 Hz, s = 11/528; its band runs half a
    // step either side, so the bands meet: edge j lies at (j − 1/2) × s octaves.
    const float step = kOctaves / static_cast<float>(kLogPoints);
    for (int j = 0; j <= kLogPoints; ++j) {
        const float octave = (static_cast<float>(j) - 0.5f) * step;
        const float f = kLowestFrequency * std::exp2(octave);
        edges_[static_cast<size_t>(j)] = f * static_cast<float>(kSize) / sample_rate + 0.5f;
    }
}

float SpectrumAnalysis::band_upper(int point) const {
    return std::min(edges_[static_cast<size_t>(point) + 1], static_cast<float>(kBins - 1));
}

float SpectrumAnalysis::MagnitudeAt(float x) const {
    const int last = kBins - 1;
    const int i = std::clamp(static_cast<int>(x), 0, last);
    if (i == last) return magnitudes_[static_cast<size_t>(last)];
    const float f = x - static_cast<float>(i);
    const auto k = static_cast<size_t>(i);
    return magnitudes_[k] + (magnitudes_[k + 1] - magnitudes_[k]) * f;
}

float SpectrumAnalysis::Integrate(float a, float b) const {
    if (!(b > a)) return 0.0f;
    const int ia = static_cast<int>(a);
    const int ib = static_cast<int>(b);
    if (ia == ib) return (b - a) * MagnitudeAt(0.5f * (a + b));  // inside one bin
    const auto m = [this](int k) { return magnitudes_[static_cast<size_t>(k)]; };
    float sum = (static_cast<float>(ia + 1) - a) * 0.5f * (MagnitudeAt(a) + m(ia + 1));
    for (int k = ia + 1; k < ib; ++k) sum += 0.5f * (m(k) + m(k + 1));
    sum += (b - static_cast<float>(ib)) * 0.5f * (m(ib) + MagnitudeAt(b));
    return sum;
}

float SpectrumAnalysis::Analyse(std::span<const float> samples, std::span<float> linear,
                                std::span<float> log) {
    const auto& window = Window();
    for (size_t i = 0; i < work_.size(); ++i) work_[i] = samples[i] * window[i];
    Transform().Forward(work_);

    // Packed: [0] the DC term, [1] the Nyquist term, then re/im pairs.
    magnitudes_[0] = std::fabs(work_[0]) * 0.5f;
    magnitudes_[kBins - 1] = std::fabs(work_[1]);
    for (size_t k = 1; k < static_cast<size_t>(kBins - 1); ++k) {
        const float re = work_[2 * k];
        const float im = work_[2 * k + 1];
        magnitudes_[k] = std::sqrt(re * re + im * im);
    }

    float moved = 0.0f;
    for (size_t k = 0; k < static_cast<size_t>(kLinearPoints); ++k) {
        const float target = kLinearScale * LogOf(magnitudes_[k]);
        const float next = (3.0f * linear[k] + target) * 0.25f;
        moved = std::max(moved, std::fabs(next - linear[k]));
        linear[k] = next;
    }
    const float last_bin = static_cast<float>(kBins - 1);
    for (int i = 0; i < kLogPoints; ++i) {
        const float a = band_lower(i);
        const float value = a > last_bin ? 0.0f : Integrate(a, band_upper(i));
        const float next = kLogScale * LogOf(value);
        const auto k = static_cast<size_t>(i);
        moved = std::max(moved, std::fabs(next - log[k]));
        log[k] = next;
    }
    return moved;
}

// --- ug_freq_anal ---------------------------------------------------------------------------

ug_freq_anal::ug_freq_anal() {
    flags |= kConstructionFlags;
}

std::unique_ptr<ug_base> ug_freq_anal::CreateInstance() const {
    return std::make_unique<ug_freq_anal>();
}

void ug_freq_anal::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_, DR_IN, PT_AUDIO, "Signal in", "0", "", plug_flag::kNoAudioDefault));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Frequency Scale", "1", "Linear, Log", 0, "Changes Frequency scaling", &frequency_scale_));
    // clang-format on
}

void ug_freq_anal::Open() {
    ug_base::Open();
    link_.Open(*this);
    display_ = dynamic_cast<Ctl_FreqAn*>(document_module);
    analysis_ = std::make_unique<SpectrumAnalysis>(sample_rate());
    linear_.fill(Ctl_FreqAn::kLinearFloor);
    log_.fill(Ctl_FreqAn::kLogFloor);
    fill_ = 0;
    settled_ = false;
    streamed_ = false;
    analyses_ = 0;
    Choose();
}

void ug_freq_anal::OnPlugStateChange(uint32_t, UConnection*, StreamState) {
    settled_ = false;
    Choose();
}

void ug_freq_anal::OnUiNotify(int kind, int value) {
    if (kind != Ctl_FreqAn::kPanelOpened) {
        ug_base::OnUiNotify(kind, value);
        return;
    }
    settled_ = false;
    Choose();
}

void ug_freq_anal::Choose() {
    const bool streams = plug(pn_signal_in)->state == ST_RUN;
    streamed_ = streamed_ || streams;
    if (!link_.watched()) {
        // Nobody to show a spectrum to: nothing is captured. A streaming input keeps the unit
        // awake to notice a panel; a held one lets it sleep until a panel wakes it.
        fill_ = 0;
        if (streams) {
            SetProcess(&ug_freq_anal::Unwatched);
        } else {
            ResetStaticCount();
            SetProcess(&ug_freq_anal::Settled);
        }
    } else if (display_->fresh().load(std::memory_order_acquire)) {
        SetProcess(&ug_freq_anal::Waiting);
    } else if (settled_ && !streams) {
        ResetStaticCount();
        SetProcess(&ug_freq_anal::Settled);
    } else {
        SetProcess(&ug_freq_anal::Capture);
    }
}

void ug_freq_anal::Capture(int offset, int count) {
    if (!link_.watched()) {
        Choose();
        return RunProcess(offset, count);
    }
    const int n = std::min(count, SpectrumAnalysis::kSize - fill_);
    std::copy_n(input_ + offset, n, capture_.begin() + fill_);
    fill_ += n;
    if (fill_ < SpectrumAnalysis::kSize) return;
    AnalyseAndPublish();
    fill_ = 0;
    // The rest of this slice is not captured: the next capture starts empty once the panel
    // has taken this spectrum.
    SetProcess(&ug_freq_anal::Waiting);
}

void ug_freq_anal::AnalyseAndPublish() {
    const float moved = analysis_->Analyse(capture_, linear_, log_);
    ++analyses_;
    const bool streams = plug(pn_signal_in)->state == ST_RUN;
    settled_ = !streamed_ && !streams && moved <= kSettledChange;
    streamed_ = streams;
    // Capturing happens only while the panel holds the previous spectrum no more.
    Ctl_FreqAn::Spectrum& shared = display_->shared();
    shared.linear = linear_;
    shared.log = log_;
    display_->fresh().store(true, std::memory_order_release);
    link_.RequestRefresh();
}

void ug_freq_anal::Waiting(int offset, int count) {
    if (display_->fresh().load(std::memory_order_acquire)) {
        // Not taken yet. A request the refresh list had no room for is made again.
        if (!link_.refresh_pending()) link_.RequestRefresh();
        return;
    }
    Choose();
    if (GetProcess() != static_cast<ProcessFn>(&ug_freq_anal::Waiting)) RunProcess(offset, count);
}

void ug_freq_anal::Unwatched(int offset, int count) {
    if (!link_.watched()) return;
    Choose();
    RunProcess(offset, count);
}

void ug_freq_anal::Settled(int /*offset*/, int count) {
    CountStaticSamples(count);
}

}  // namespace md
