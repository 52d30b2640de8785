/*
 * Runs a measuring pass over a patch, first on "Original" and then on "Clone". The trigger unit
 * plays a test note on the matching MIDI output and schedules its note-off. ug_genprog writes the
 * input into a ring and analyses a frame every kHop samples. Each frame is a windowed
 * kFftSize-point FFT whose bin powers are summed into log-spaced bands. After kFrames frames, the
 * spectrogram goes to the document link and the pass counter is raised. Compare mode stops after
 * one clone pass. Program mode waits for the next-candidate notification and a quiet clone before
 * measuring the clone again. Stage selects the process through ChooseProcess.
 */
#include "modules/genprog.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/module.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/ug_container.h"
#include "modules/genprog_doc.h"
#include "modules/unit_report.h"

namespace md {

namespace {

constexpr uint32_t kNoteOffVelocity = 65;
constexpr double kLowestBandHz = 40.0;
constexpr int kFrames = GenProgLink::kFrames;
constexpr int kBands = GenProgLink::kBands;

// Status goes in the low byte, the key in bits 8–14 and the velocity in bits 16–22, each masked to
// 7 bits. Note(0x90, 60, 100) is 0x643C90.
uint32_t Note(uint32_t status, int key, int velocity) {
    return status | static_cast<uint32_t>(key & 0x7F) << 8 |
           static_cast<uint32_t>(velocity & 0x7F) << 16;
}

}  // namespace

// --- ug_genprog_trigger -----------------------------------------------------------------------

std::unique_ptr<ug_base> ug_genprog_trigger::CreateInstance() const {
    return std::make_unique<ug_genprog_trigger>();
}

void ug_genprog_trigger::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI, "MIDI Out(Original)", "", "", 0, "The test note for the synth to copy"));
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI, "MIDI Out(Clone)",    "", "", 0, "The test note for the synth being evolved"));
    // clang-format on
}

void ug_genprog_trigger::Open() {
    ug_base::Open();
    pending_key_.fill(-1);
    SetProcess(&ug_base::SleepProcess);
}

// Each output has one pending note-off slot, indexed by its plug number. A negative length plays
// as 0, so the off falls at the note's own time.
uint32_t ug_genprog_trigger::Play(uint32_t time, int which, int key, int velocity, int length) {
    const int out = which == kOriginal ? pn_out_original : pn_out_clone;
    plug(out)->SendMidi(time, Note(0x90, key, velocity));
    const auto slot = static_cast<size_t>(out);
    pending_key_[slot] = key & 0x7F;
    pending_time_[slot] = time + static_cast<uint32_t>(std::max(length, 0));
    RunAt(pending_time_[slot], &ug_genprog_trigger::SendNoteOffs);
    return time;
}

// Both outputs are checked on each call, because one scheduled time may find either or both due. A
// key of -1 marks a slot with nothing pending.
void ug_genprog_trigger::SendNoteOffs() {
    for (int out : {pn_out_original, pn_out_clone}) {
        const auto slot = static_cast<size_t>(out);
        // Due now or earlier (compared as a signed distance, across the clock's wrap).
        if (pending_key_[slot] < 0 ||
            static_cast<int32_t>(position - pending_time_[slot]) < 0) {
            continue;
        }
        plug(out)->SendMidi(position, Note(0x80, pending_key_[slot], kNoteOffVelocity));
        pending_key_[slot] = -1;
    }
}

// --- ug_genprog ---------------------------------------------------------------------------------

ug_genprog::ug_genprog() {
    flags |= ug_flag::kPolyStop;
}

ug_genprog::~ug_genprog() = default;

std::unique_ptr<ug_base> ug_genprog::CreateInstance() const {
    return std::make_unique<ug_genprog>();
}

void ug_genprog::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&original_, DR_IN, PT_AUDIO, "Original", "0", "", kNoAudioDefault, "The synth whose sound is the goal"));
    list.push_back(InterfaceObject::Make(&clone_,    DR_IN, PT_AUDIO, "Clone",    "0", "", kNoAudioDefault, "The synth whose parameters evolve"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Mode", "0", "Program,Compare", 0, "Program evolves the clone; Compare measures it once", &mode_));
    // clang-format on
}

// Bands are spaced equally in octaves from 40 Hz to half the sample rate. At 48000 that span is
// log2(24000 / 40) ≈ 9.23 octaves, so a bin at 80 Hz lands in floor(kBands / 9.23). Bins below 40
// Hz keep kNoBand.
std::array<int16_t, ug_genprog::kBins> ug_genprog::BandTable(float sample_rate) {
    std::array<int16_t, kBins> table{};
    table.fill(kNoBand);
    const double nyquist = static_cast<double>(sample_rate) / 2.0;
    if (!(nyquist > kLowestBandHz)) return table;  // no band fits (or no sample rate)
    const double span = std::log2(nyquist) - std::log2(kLowestBandHz);
    for (int k = 0; k < kBins; ++k) {
        const double g = k * static_cast<double>(sample_rate) / kFftSize;
        // Excludes bin 0, whose frequency 0 has no log2.
        if (g <= 0.5) continue;
        const double band = std::floor((std::log2(g) - std::log2(kLowestBandHz)) / span * kBands);
        if (band < 0) continue;
        // Bins stop short of half the sample rate, so band kBands is never reached; the
        // limit keeps rounding from writing past the row.
        table[static_cast<size_t>(k)] = static_cast<int16_t>(std::min<double>(band, kBands - 1));
    }
    return table;
}

// Bin power is std::norm, the squared magnitude. Bins go to their band in order. Where the bands
// are sparser than the bins at low frequencies, one bin may skip bands.
void ug_genprog::BandValues(std::span<const std::complex<float>> bins,
                            std::span<const int16_t> bands, std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    const auto band_count = static_cast<int>(out.size());
    const size_t n = std::min(bins.size(), bands.size());
    int filled = -1;  // the last band a bin went to
    for (size_t k = 0; k < n; ++k) {
        const int b = bands[k];
        if (b < 0 || b >= band_count) continue;
        const float e = std::norm(bins[k]);
        if (b > filled) {
            // A bin that skips bands shares its power among them.
            const float share = e / static_cast<float>(b - filled);
            // With filled = 2, a bin of band 5 and power 9 sets bands 3, 4 and 5 to 3 each. The
            // first bin used also fills every band below its own.
            for (int x = filled + 1; x <= b; ++x) out[static_cast<size_t>(x)] = share;
            filled = b;
        } else {
            out[static_cast<size_t>(filled)] += e;
        }
    }
    for (float& p : out) {
        // The 1e-11 floor keeps log10 finite. A magnitude of 1/16 gives (0 + 40) × 0.025 = 1.
        // Magnitudes at or below 1e-4 / 16 give 0.
        const float magnitude = std::max(std::sqrt(p), 1e-11f);
        p = std::max(0.0f, (10.0f * std::log10(16.0f * magnitude) + 40.0f) * 0.025f);
    }
}

void ug_genprog::Open() {
    ug_base::Open();
    stage_ = Stage::kIdle;
    trigger_ = nullptr;
    waiting_ = false;
    clone_pass_count_ = 0;

    // sin² of i·π/N is the Hann window. The ring starts at zero, so a frame taken before kFftSize
    // samples have arrived includes that zero lead-in.
    fft_ = std::make_unique<ComplexFft>(kFftLog2);
    window_.resize(kFftSize);
    for (int i = 0; i < kFftSize; ++i) {
        const double s = std::sin(i * std::numbers::pi / kFftSize);
        window_[static_cast<size_t>(i)] = static_cast<float>(s * s);
    }
    bands_ = BandTable(sample_rate());
    ring_.assign(kFftSize, 0.0f);
    ring_write_ = 0;
    frame_.assign(kFftSize, {});
    spectrogram_.assign(GenProgLink::kCells, 0.0f);

    // Without a Ctl_GenProg document module, or when StartRun declines, the stage stays kIdle and
    // the unit sleeps.
    auto* doc = dynamic_cast<Ctl_GenProg*>(document_module);
    if (doc != nullptr) {
        link_ = doc->link();
        link_->engine = dynamic_cast<MdAudioMaster*>(engine);
        link_->unit = this;
    }
    if (doc == nullptr || !doc->StartRun()) {
        ChooseProcess();
        return;
    }
    // Every voice of the parent is searched. If more than one trigger unit exists, the last one
    // found is used.
    if (parent != nullptr) {
        for (const auto& voice : parent->voices()) {
            for (const auto& unit : voice->modules()) {
                if (auto* t = dynamic_cast<ug_genprog_trigger*>(unit.get())) trigger_ = t;
            }
        }
    }
    if (trigger_ == nullptr) {
        // The patch can't be measured: this unit's work stops here (the rest of the patch
        // plays on).
        ReportToUser(*this, "You need a 'GenProg Trigger unit' to trigger the two synths");
        ChooseProcess();
        return;
    }
    stage_ = Stage::kStarting;
    ChooseProcess();
}

// The link's back pointers are cleared only while they still name this unit, so another unit that
// has taken the link keeps it.
void ug_genprog::Close() {
    if (link_ && link_->unit == this) {
        link_->unit = nullptr;
        link_->engine = nullptr;
    }
    link_.reset();
    ug_base::Close();
}

bool ug_genprog::CanSleep() {
    return stage_ == Stage::kIdle || stage_ == Stage::kDone;
}

// Clearing waiting_ and restarting the quiet count makes the next clone pass wait for
// kQuietSamples quiet samples counted from this notification.
void ug_genprog::OnUiNotify(int kind, int value) {
    if (kind != Ctl_GenProg::kNextCandidateKind) {
        ug_base::OnUiNotify(kind, value);
        return;
    }
    silence_ = kQuietSamples;
    waiting_ = false;
}

void ug_genprog::ChooseProcess() {
    switch (stage_) {
        case Stage::kIdle:
        case Stage::kDone:
            SetProcess(&ug_base::SleepProcess);
            break;
        case Stage::kStarting:
            SetProcess(&ug_genprog::ProcessStart);
            break;
        case Stage::kTargetPass:
        case Stage::kClonePass:
            SetProcess(&ug_genprog::ProcessCapture);
            break;
        case Stage::kWaiting:
            SetProcess(&ug_genprog::ProcessWatch);
            break;
    }
}

// Runs the process just chosen on the rest of the slice. A pass that ends on the slice's last
// sample leaves nothing to run.
void ug_genprog::Continue(int offset, int count) {
    if (count > 0) RunProcess(offset, count);
}

void ug_genprog::ProcessStart(int offset, int count) {
    StartPass(offset, false);
    Continue(offset, count);
}

// The note is played block() samples after offset. The countdown of block() + kHop samples makes
// the first frame fall kHop samples after the note starts.
void ug_genprog::StartPass(int offset, bool clone) {
    measuring_clone_ = clone;
    frame_count_ = 0;
    until_frame_ = block() + kHop;
    stage_ = clone ? Stage::kClonePass : Stage::kTargetPass;
    ChooseProcess();
    const uint32_t note_time = TimeAtOffset(offset) + static_cast<uint32_t>(block());
    trigger_->Play(note_time, clone ? ug_genprog_trigger::kClone : ug_genprog_trigger::kOriginal,
                   kKey, kVelocity, kNoteLength);
}

void ug_genprog::ProcessCapture(int offset, int count) {
    const float* in = (measuring_clone_ ? clone_ : original_) + offset;
    for (int i = 0; i < count; ++i) {
        ring_[static_cast<size_t>(ring_write_)] = in[i];
        // The mask wraps the index only because kFftSize is a power of two.
        ring_write_ = (ring_write_ + 1) & (kFftSize - 1);
        if (--until_frame_ > 0) continue;
        AnalyseFrame();
        if (frame_count_ < kFrames) {
            until_frame_ = kHop;
            continue;
        }
        EndPass(offset + i + 1);  // the next pass (if any) starts with the next sample
        Continue(offset + i + 1, count - i - 1);
        return;
    }
}

void ug_genprog::AnalyseFrame() {
    // The ring's oldest sample is at the write index.
    for (int j = 0; j < kFftSize; ++j) {
        // Reading from the write index onwards puts the samples in time order, oldest first, so
        // the window lines up with time.
        const float x = ring_[static_cast<size_t>((ring_write_ + j) & (kFftSize - 1))];
        frame_[static_cast<size_t>(j)] = {x * window_[static_cast<size_t>(j)], 0.0f};
    }
    fft_->Forward(frame_);
    const auto row = std::span<float>(spectrogram_).subspan(
        static_cast<size_t>(frame_count_) * kBands, kBands);
    BandValues(frame_, bands_, row);
    ++frame_count_;
}

void ug_genprog::EndPass(int offset) {
    if (link_) {
        // The release increment comes after the copy, so a reader that sees the new count with an
        // acquire load also sees this spectrogram.
        std::vector<float>& store = measuring_clone_ ? link_->clone_store : link_->target_store;
        std::copy(spectrogram_.begin(), spectrogram_.end(), store.begin());
        (measuring_clone_ ? link_->clone_passes : link_->target_passes)
            .fetch_add(1, std::memory_order_release);
        auto* master = dynamic_cast<MdAudioMaster*>(engine);
        if (master != nullptr && master->application() != nullptr && document_module != nullptr) {
            master->application()->RequestRefresh(document_module);
        }
    }
    // The clone pass starts right after the target pass, at the next sample.
    if (!measuring_clone_) {
        StartPass(offset, true);
        return;
    }
    ++clone_pass_count_;
    if (mode_ == Ctl_GenProg::kCompare) {
        // Measured once: this unit's work is over (the rest of the patch plays on).
        stage_ = Stage::kDone;
    } else {
        waiting_ = true;
        silence_ = kQuietSamples;
        stage_ = Stage::kWaiting;
    }
    ChooseProcess();
}

void ug_genprog::ProcessWatch(int offset, int count) {
    // The clone must be quiet for kQuietSamples samples after the document has applied the
    // next candidate. Nothing here waits: the watch just keeps counting.
    const float* in = clone_ + offset;
    for (int i = 0; i < count; ++i) {
        // Any sample above kQuietLevel restarts the count. The clone pass starts on the sample
        // after the notification has cleared waiting_ and the count has reached 0.
        if (std::fabs(in[i]) > kQuietLevel) {
            silence_ = kQuietSamples;
        } else if (silence_ > 0) {
            --silence_;
        }
        if (waiting_ || silence_ > 0) continue;
        StartPass(offset + i + 1, true);
        Continue(offset + i + 1, count - i - 1);
        return;
    }
}

}  // namespace md
