// "GenProg" (ug_genprog) and "GenProg Trigger" (ug_genprog_trigger): patch evolution's
// measuring side. The trigger plays one test note to the target synth or to the clone; GenProg
// records a spectrogram of the synth being played (100 frames of 256 logarithmic bands from
// 40 Hz to half the sample rate, one frame every 512 samples from a windowed 1024-point FFT)
// into its document module's stores and asks for a refresh after each pass. It measures the
// target once, then the clone; in Program mode it measures the clone again each time the
// document has applied a new candidate (notification kind 3) and the clone has fallen silent,
// in Compare mode it stops its own work after the first clone pass.
//
// Threads: ListInterface, Open and Close at engine setup (Open starts the document's run and
// allocates the tables); everything else on the audio thread, where nothing allocates, waits
// or takes a lock but the refresh list's.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "document/module_info.h"
#include "engine/ug_base.h"
#include "modules/fft.h"

namespace md {

struct GenProgLink;

class ug_genprog_trigger : public ug_base {
public:
    enum { pn_out_original, pn_out_clone };
    enum Which { kClone = 0, kOriginal = 1 };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

    // Audio thread: note-on (key, velocity) at `time` on "MIDI Out(Original)" (which =
    // kOriginal) or "MIDI Out(Clone)", and its note-off (velocity 65) `length` samples later
    // on the same output. Answers the note-on time.
    uint32_t Play(uint32_t time, int which, int key, int velocity, int length);

private:
    void SendNoteOffs();

    // The note-off waiting on each output (-1: none) and when it is due.
    std::array<int, 2> pending_key_{-1, -1};
    std::array<uint32_t, 2> pending_time_{};
};

class ug_genprog : public ug_base {
public:
    enum { pn_original, pn_clone, pn_mode };

    static constexpr int kFftLog2 = 10;
    static constexpr int kFftSize = 1 << kFftLog2;
    static constexpr int kBins = kFftSize / 2;
    static constexpr int kHop = kFftSize / 2;
    static constexpr int kNoBand = -1;
    // The test note.
    static constexpr int kKey = 38;
    static constexpr int kVelocity = 100;
    static constexpr int kNoteLength = 10000;
    // The silence watch: this many samples at or below the level count as silence.
    static constexpr int kQuietSamples = 100;
    static constexpr float kQuietLevel = 1e-6f;

    ug_genprog();
    ~ug_genprog() override;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Starts the document's run, finds the trigger, builds the tables; the first pass starts
    // with the first processed sample.
    void Open() override;
    void Close() override;
    // Kind 3: the next candidate is applied; measure it once the clone is silent.
    void OnUiNotify(int kind, int value) override;
    // Only once its work is over (or never started).
    bool CanSleep() override;

    // The band (0..255) of each of the kBins FFT bins at `sample_rate`, kNoBand for bins at or
    // below 0.5 Hz or below 40 Hz.
    static std::array<int16_t, kBins> BandTable(float sample_rate);
    // One frame of the spectrogram from a transformed frame (kBins bins at least): each bin's
    // power goes to its band, spread evenly over the bands a bin skips over, then every band
    // becomes max(0, (10 log10(16 sqrt(P)) + 40) x 0.025).
    static void BandValues(std::span<const std::complex<float>> bins,
                           std::span<const int16_t> bands, std::span<float> out);

    // What the unit is doing, for tests.
    enum class Stage { kIdle, kStarting, kTargetPass, kClonePass, kWaiting, kDone };
    Stage stage() const { return stage_; }
    int clone_passes() const { return clone_pass_count_; }

private:
    void ChooseProcess();
    void ProcessStart(int offset, int count);
    void ProcessCapture(int offset, int count);
    void ProcessWatch(int offset, int count);
    // Starts a pass with the sample at `offset`: plays the note a sub-block later, so that the
    // synth, which runs before this unit, takes it at its time.
    void StartPass(int offset, bool clone);
    void AnalyseFrame();
    void EndPass(int offset);
    // Runs the process function (after a change of stage) for the rest of a slice.
    void Continue(int offset, int count);

    float* original_ = nullptr;
    float* clone_ = nullptr;
    int16_t mode_ = 0;

    std::shared_ptr<GenProgLink> link_;
    ug_genprog_trigger* trigger_ = nullptr;
    std::unique_ptr<ComplexFft> fft_;
    std::vector<float> window_;
    std::array<int16_t, kBins> bands_{};
    std::vector<float> ring_;  // the last kFftSize samples of the synth measured
    int ring_write_ = 0;
    std::vector<std::complex<float>> frame_;
    std::vector<float> spectrogram_;  // the pass being measured, GenProgLink::kCells values
    int frame_count_ = 0;
    int until_frame_ = 0;
    bool measuring_clone_ = false;
    int silence_ = kQuietSamples;
    bool waiting_ = false;
    int clone_pass_count_ = 0;
    Stage stage_ = Stage::kIdle;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kGenProgDescriptions[] = {
    {"GenProg", ModuleCategory::kSystem, ModuleSide::kAudio,
     "Evolves the panel settings of one synthesiser (the clone, on \"Clone\") towards the sound of "
     "another (the target, on \"Original\"): it records a spectrogram of each and breeds the "
     "clone's sliders and lists until they match. Its panel shows both spectrograms and their "
     "difference; \"Compare\" mode only measures."},
    {"GenProg Trigger", ModuleCategory::kSystem, ModuleSide::kAudio,
     "Plays the test note that \"GenProg\" measures: from \"MIDI Out(Original)\" to the target, "
     "then from \"MIDI Out(Clone)\" to the clone."},
};

}  // namespace md
