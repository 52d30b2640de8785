// "Freq Analyser" (ug_freq_anal): the spectrum of "Signal in" for its panel display.
//
// It captures 1024 samples, analyses them (Hann window, 1024-point real FFT, magnitudes) into a
// linear display of 512 points (smoothed: each moves a quarter of the way towards the new
// value) and a log display of 528 points over 11 octaves above 10 Hz (the magnitude integrated
// over each point's band), hands both to its document module (Ctl_FreqAn) and waits until the
// panel's refresh has taken them before it captures again; so it analyses at most once per
// refresh served. While no panel shows the module (the editor is closed) it captures nothing,
// and on a held input it sleeps once its displays have settled.
//
// Threads: construction, ListInterface and Open at setup; the rest on the audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "document/control.h"
#include "document/module_info.h"
#include "engine/ug_base.h"
#include "modules/meters.h"

namespace md {

// The analysis, apart from the unit: window, transform, magnitudes and both display arrays.
class SpectrumAnalysis {
public:
    static constexpr int kSize = 1024;
    static constexpr int kBins = kSize / 2 + 1;
    static constexpr int kLinearPoints = static_cast<int>(Ctl_FreqAn::kLinearPoints);
    static constexpr int kLogPoints = static_cast<int>(Ctl_FreqAn::kLogPoints);

    // Setup (allocates the shared transform tables the first time): the log display's band
    // edges for `sample_rate`.
    explicit SpectrumAnalysis(float sample_rate);

    // Audio thread: analyses `samples` (kSize of them). `linear` moves a quarter of the way
    // towards the new spectrum; `log` is replaced.
    // Answers the largest change of a display point.
    float Analyse(std::span<const float> samples, std::span<float> linear, std::span<float> log);

    // The magnitudes of the last analysis, bins 0 … 512.
    std::span<const float> magnitudes() const { return magnitudes_; }
    // A log display point's band edges as bin positions (f x 1024 / rate + 0.5, the upper one
    // limited to 512).
    float band_lower(int point) const { return edges_[static_cast<size_t>(point)]; }
    float band_upper(int point) const;
    // The integral of the magnitudes between bin positions a <= b (trapezoid rule, linear
    // interpolation at fractional ends).
    float Integrate(float a, float b) const;

private:
    float MagnitudeAt(float x) const;

    std::array<float, kSize> work_{};
    std::array<float, kBins> magnitudes_{};
    std::array<float, kLogPoints + 1> edges_{};
};

class ug_freq_anal : public ug_base {
public:
    enum { pn_signal_in, pn_frequency_scale };
    // Flags set at construction: 0x40 stops polyphony marking here.
    static constexpr uint32_t kConstructionFlags = 0x42;

    ug_freq_anal();
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;
    // Ctl_FreqAn::kPanelOpened: a panel began to show the module; capturing starts again.
    void OnUiNotify(int kind, int value) override;

    // Analyses made since Open.
    int analyses() const { return analyses_; }
    const std::array<float, SpectrumAnalysis::kLinearPoints>& linear() const { return linear_; }
    const std::array<float, SpectrumAnalysis::kLogPoints>& log() const { return log_; }

private:
    void Choose();
    void Capture(int offset, int count);
    void Waiting(int offset, int count);
    void Unwatched(int offset, int count);
    void Settled(int offset, int count);
    void AnalyseAndPublish();

    float* input_ = nullptr;
    int16_t frequency_scale_ = 1;
    MeterLink link_;
    Ctl_FreqAn* display_ = nullptr;
    std::unique_ptr<SpectrumAnalysis> analysis_;
    std::array<float, SpectrumAnalysis::kSize> capture_{};
    int fill_ = 0;
    bool streamed_ = false;  // the input streamed during this capture
    bool settled_ = false;   // the last analysis of a held input changed nothing
    int analyses_ = 0;
    std::array<float, SpectrumAnalysis::kLinearPoints> linear_{};
    std::array<float, SpectrumAnalysis::kLogPoints> log_{};
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kAnalyserDescriptions[] = {
    {"Freq Analyser", ModuleCategory::kMeters, ModuleSide::kAudio,
     "Shows the spectrum of a signal on the panel as it plays, on a linear or a logarithmic "
     "frequency scale. It measures nothing while no panel is open."},
};

}  // namespace md
