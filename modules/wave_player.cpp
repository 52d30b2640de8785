/*
 * Plays a WAVE file with pitch shift, restarting it at each rise of Gate; ug_wave_player is the
 * same module with a Gate default of 10 and no Mode plug. A file reaches Use either from LoadNow
 * at Open or, after a File Name change, from Request, the kArrived notification and Take. GateScan
 * splits each block at Gate changes, calls Restart on a rise and hands runs to renderer_. Render
 * steps an 8.24 fixed-point position through buffer_, which Refill fills from the file, keeping a
 * few frames of history for the 8-tap interpolation.
 */
#include "modules/wave_player.h"

#include <algorithm>
#include <cmath>

#include "engine/uplug.h"
#include "media/wave_file.h"
#include "modules/lookup_table.h"
#include "modules/sinc_interpolation.h"
#include "modules/sse_lanes.h"
#include "modules/unit_report.h"

namespace md {

namespace {

// Shown when a change can only take effect after the engine is restarted.
constexpr const char* kRestartSound = "For change to take effect, Restart sound";

// The interpolation's weights: 2^19 steps between two table rows, 2^-20 scaling, so that a
// sample of 1.0 gives 0.5.
constexpr float kRowSteps = 524288.0f;
constexpr float kScale = 1.0f / 1048576.0f;

// The two row sums of the 8-tap interpolation of one channel, a = sum t0[j] s[j] and
// b = sum t1[j] s[j], each summed as (p0 + p2) + (p1 + p3) with pk = t[k] s[k] + t[k+4] s[k+4].
// The vector and plain versions add in that same order, so they give the same samples.
#if MD_SSE_LANES
inline __m128 Products(const float* t, __m128 lo, __m128 hi) {
    // Four lanes of pk: t[k] s[k] + t[k+4] s[k+4] for k = 0..3.
    return _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(t), lo), _mm_mul_ps(_mm_loadu_ps(t + 4), hi));
}
// [A0+A2, B0+B2, A1+A3, B1+B3]
inline __m128 PairSums(__m128 a, __m128 b) {
    // Interleaves the a and b products and adds halves, the first step of the (p0 + p2) + (p1 +
    // p3) order.
    return _mm_add_ps(_mm_unpacklo_ps(a, b), _mm_unpackhi_ps(a, b));
}
#else
// stride 1 reads mono frames, stride 2 one channel of interleaved stereo; t0 + 8 is the next table
// row, which gives b.
inline void RowSums(const float* t0, const float* s, int stride, float& a, float& b) {
    float p[4];
    float q[4];
    for (int k = 0; k < 4; ++k) {
        p[k] = t0[k] * s[k * stride] + t0[k + 4] * s[(k + 4) * stride];
        q[k] = t0[k + 8] * s[k * stride] + t0[k + 12] * s[(k + 4) * stride];
    }
    a = (p[0] + p[2]) + (p[1] + p[3]);
    b = (q[0] + q[2]) + (q[1] + q[3]);
}
#endif

// One channel at frames s[-3] .. s[4] (s points at frame -3), fraction f of the row step.
inline float InterpolateMono(const float* t0, const float* s, float f) {
#if MD_SSE_LANES
    const __m128 lo = _mm_loadu_ps(s);
    const __m128 hi = _mm_loadu_ps(s + 4);
    const __m128 x = PairSums(Products(t0, lo, hi), Products(t0 + 8, lo, hi));
    // Lane 0 becomes (A0+A2) + (A1+A3) = a and lane 1 becomes b, the same order as RowSums.
    const __m128 y = _mm_add_ps(x, _mm_movehl_ps(x, x));
    const float a = _mm_cvtss_f32(y);
    const float b = _mm_cvtss_f32(_mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
#else
    float a;
    float b;
    RowSums(t0, s, 1, a, b);
#endif
    // A linear blend of the two rows' sums by f out of 2^19 steps: f = 0 is all a, f = 2^18 is
    // half of each.
    return (a * (kRowSteps - f) + b * f) * kScale;
}

// Both channels of interleaved frames s[-3] .. s[4].
inline void InterpolateStereo(const float* t0, const float* s, float f, float& left, float& right) {
#if MD_SSE_LANES
    const __m128 q0 = _mm_loadu_ps(s);
    const __m128 q1 = _mm_loadu_ps(s + 4);
    const __m128 q2 = _mm_loadu_ps(s + 8);
    const __m128 q3 = _mm_loadu_ps(s + 12);
    // De-interleaves: q0 = [L0 R0 L1 R1] and q1 = [L2 R2 L3 R3] give [L0 L1 L2 L3], and the next
    // line the rights.
    const __m128 l_lo = _mm_shuffle_ps(q0, q1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 r_lo = _mm_shuffle_ps(q0, q1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 l_hi = _mm_shuffle_ps(q2, q3, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 r_hi = _mm_shuffle_ps(q2, q3, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 xl = PairSums(Products(t0, l_lo, l_hi), Products(t0 + 8, l_lo, l_hi));
    const __m128 xr = PairSums(Products(t0, r_lo, r_hi), Products(t0 + 8, r_lo, r_hi));
    // [aL, bL, aR, bR]
    const __m128 y = _mm_add_ps(_mm_movelh_ps(xl, xr), _mm_movehl_ps(xr, xl));
    const __m128 p = _mm_mul_ps(y, _mm_setr_ps(kRowSteps - f, f, kRowSteps - f, f));
    // Swapping neighbours and adding puts left in lane 0 and right in lane 2.
    const __m128 z = _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)));
    left = _mm_cvtss_f32(z) * kScale;
    right = _mm_cvtss_f32(_mm_movehl_ps(z, z)) * kScale;
#else
    float a;
    float b;
    RowSums(t0, s, 2, a, b);
    left = (a * (kRowSteps - f) + b * f) * kScale;
    RowSums(t0, s + 1, 2, a, b);
    right = (a * (kRowSteps - f) + b * f) * kScale;
#endif
}

}  // namespace

std::unique_ptr<ug_base> ug_wave_in::CreateInstance() const {
    return std::make_unique<ug_wave_in>();
}

void ug_wave_in::ListInterface(InterfaceList& list) {
    // Gate default 1, and the Mode plug is listed.
    ListPlugs(list, "1", true);
}

void ug_wave_in::ListPlugs(InterfaceList& list, const char* gate_default, bool with_mode) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&gate_,        DR_IN,  PT_AUDIO, "Gate",        gate_default, "",              0x1,  "Triggers wave file playback"));
    list.push_back(InterfaceObject::Make(&pitch_shift_, DR_IN,  PT_AUDIO, "Pitch Shift", "5",          "100, 0, 10, 0", 0x1,  "1 Volt per Octave, 5V = Original Pitch"));
    list.push_back(InterfaceObject::Make(&left_out_,    DR_OUT, PT_AUDIO, "Left Out"));
    list.push_back(InterfaceObject::Make(&right_out_,   DR_OUT, PT_AUDIO, "Right Out"));
    list.push_back(InterfaceObject::Make(&file_name_,   DR_IN,  PT_TEXT,  "File Name",   "Wavefile",   "wav",           0x10, "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory."));
    if (with_mode) {
        list.push_back(InterfaceObject::Make(&mode_,    DR_IN,  PT_ENUM,  "Mode",        "1",          "File,Soundcard In", 0, "Selects either live audio or Wave file playback"));
    }
    // clang-format on
}

std::unique_ptr<ug_base> ug_wave_in::Clone() {
    // The loader is made before copying, so the original and all its voice copies share it and a
    // file they all name is loaded once.
    if (!loader_) loader_ = std::make_shared<WaveLoader>();
    std::unique_ptr<ug_base> copy = ug_base::Clone();
    static_cast<ug_wave_in&>(*copy).loader_ = loader_;
    return copy;
}

void ug_wave_in::Open() {
    ug_base::Open();
    table_ = SineCInterpolationTable()->data();
    if (!loader_) loader_ = std::make_shared<WaveLoader>();
    // Each unit, voice copies included, gets an inbox of its own in the shared loader.
    inbox_ = loader_->Join(*this);
    // Room for names up to UPlug::kTextRoom, so that assigning a requested name on the audio
    // thread fits in place.
    requested_.reserve(UPlug::kTextRoom);
    gate_state_ = 0;
    gate_high_ = false;
    // The mode is read here only; later changes just bring the restart message.
    file_mode_ = AlwaysFileMode() || mode_ == kModeFile;
    if (!file_mode_) {
        // No sound card input here: nothing to do, the outputs stay stopped.
        SetProcess(&ug_base::SleepProcess);
        return;
    }
    // Before the engine runs, the file is loaded synchronously and used at once.
    Use(loader_->LoadNow(inbox_, file_name_ != nullptr ? *file_name_ : std::string()));
}

void ug_wave_in::OnPlugStateChange(uint32_t, UConnection* connection, StreamState state) {
    const UPlug* p = connection != nullptr ? connection->to : nullptr;
    // Only changes on this unit's own plugs matter.
    if (p == nullptr || p->owner != this) return;
    switch (p->Index()) {
        case pn_gate:
            // At least ST_STATIC, so that GateScan looks at the Gate at least once after each
            // change.
            gate_state_ = static_cast<int16_t>(std::max<int>(state, ST_STATIC));
            if (file_mode_) {
                // With no audio loaded the outputs just give silence.
                SetProcess(audio_ != nullptr ? &ug_wave_in::GateScan : &ug_wave_in::NoFile);
                ResetStaticCount();
            }
            break;
        case pn_pitch_shift:
            pitch_state_ = state;
            if (audio_ != nullptr) {
                // The new pitch takes effect at once, but a silent renderer stays silent until the
                // next rise.
                increment_ = IncrementFor(pitch_shift_[BufferOffset()]);
                if (renderer_ != &ug_wave_in::RenderZeros) ChooseRenderer();
            }
            break;
        case pn_file_name:
            if (file_mode_) OnFileName();
            break;
        case pn_mode:
            // The mode is taken at Open; the changes delivered then are not changes.
            if (position >= 6 && !(flags & ug_flag::kVoiceCopy))
                ReportToUser(*this, kRestartSound);
            break;
        default:
            break;
    }
}

void ug_wave_in::OnUiNotify(int kind, int value) {
    if (kind != WaveLoader::kArrived) {
        ug_base::OnUiNotify(kind, value);
        return;
    }
    // A notification with nothing awaited is ignored, and Take gives null when the result is for
    // an older name.
    if (!awaiting_ || file_name_ == nullptr) return;
    if (const WaveLoader::Result* result = loader_->Take(inbox_, *file_name_)) Use(result);
}

void ug_wave_in::OnFileName() {
    const std::string& name = *file_name_;
    // Neither the file already playing nor the one already on its way is asked for again.
    if (loaded_ != nullptr && loaded_->name == name) return;
    if (awaiting_ && requested_ == name) return;
    // The previous file is forgotten at once; the new one plays from the next rising Gate
    // after it has arrived.
    Use(nullptr);
    if (name.empty()) return;
    if (loader_->Request(inbox_, name)) {
        awaiting_ = true;
        AssignTextInPlace(requested_, name);
    } else {
        // When the request can't be sent (no application, or a full queue), the user is told to
        // restart instead.
        ReportToUser(*this, kRestartSound);
    }
}

void ug_wave_in::Use(const WaveLoader::Result* result) {
    // Outputs are stopped only if a file was actually playing.
    if (renderer_ != &ug_wave_in::RenderZeros) {
        // Cut off mid-file: the outputs stop here.
        const uint32_t now = TimeAtOffset(BufferOffset());
        plug(pn_left_out)->TransmitState(now, ST_STOP);
        plug(pn_right_out)->TransmitState(now, ST_STOP);
    }
    loaded_ = result;
    audio_ = result != nullptr ? result->audio.get() : nullptr;
    awaiting_ = false;
    renderer_ = &ug_wave_in::RenderZeros;
    if (audio_ != nullptr) {
        // The interpolation reads up to four frames past read, so a refill comes when read reaches
        // the buffer's frame count less 4.
        refill_mark_ = kBufferFloats / audio_->channels - 4;
        SetProcess(&ug_wave_in::GateScan);
    } else {
        SetProcess(&ug_wave_in::NoFile);
    }
    ResetStaticCount();
}

void ug_wave_in::ChooseRenderer() {
    const bool streams = pitch_state_ == ST_RUN;
    if (audio_->channels == 1) {
        renderer_ = streams ? &ug_wave_in::Render<1, true> : &ug_wave_in::Render<1, false>;
    } else {
        renderer_ = streams ? &ug_wave_in::Render<2, true> : &ug_wave_in::Render<2, false>;
    }
}

int32_t ug_wave_in::IncrementFor(float pitch) const {
    // 8.24 fixed point: at 0.5 (5 V) the step is the file's rate over the engine's. Example: 44100
    // over 48000 gives 0.91875 x 2^24, about 15414067; 0.6 doubles it.
    const double x = std::exp2((static_cast<double>(pitch) - 0.5) * 10.0) / sample_rate() *
                     static_cast<double>(audio_->sample_rate) * 16777216.0;
    // 2^31 and more (and NaN) would be negative as a 32-bit increment: no movement.
    if (!(x >= 0.0) || x >= 2147483648.0) return 0;
    return static_cast<int32_t>(x);
}

void ug_wave_in::GateScan(int offset, int count) {
    if (gate_state_ == 0) {
        (this->*renderer_)(offset, count);
        return;
    }
    // Render up to each change of the Gate; a rise starts the file again. A Gate counts as
    // high above 0 V only (NaN reads low).
    const float* g = gate_ + offset;
    int i = 0;
    while (i < count) {
        // j finds the end of the run at the present level.
        int j = i;
        if (gate_high_) {
            while (j < count && g[j] > 0.0f) ++j;
        } else {
            while (j < count && !(g[j] > 0.0f)) ++j;
        }
        if (j > i) (this->*renderer_)(offset + i, j - i);
        if (j >= count) break;
        gate_high_ = !gate_high_;
        // Only a rise restarts; a fall just carries on playing.
        if (gate_high_) Restart(offset + j);
        i = j;
    }
    // A static Gate is looked at for one call only.
    if (gate_state_ == 1) gate_state_ = 0;
}

void ug_wave_in::NoFile(int offset, int count) {
    std::fill_n(left_out_ + offset, count, 0.0f);
    std::fill_n(right_out_ + offset, count, 0.0f);
    // Silence with no file is counted as static, so the module can sleep.
    CountStaticSamples(count);
}

void ug_wave_in::RenderZeros(int offset, int count) {
    std::fill_n(left_out_ + offset, count, 0.0f);
    std::fill_n(right_out_ + offset, count, 0.0f);
    static_count -= count;
    // Sleeping waits until the Gate is no longer being scanned and the static count has run out.
    if (gate_state_ == 0 && static_count <= 0) SetProcess(&ug_base::SleepProcess);
}

void ug_wave_in::Restart(int offset) {
    // The history before the first frame is silence.
    std::fill(buffer_.end() - 16, buffer_.end(), 0.0f);
    fraction_ = 0;
    read_position_ = 0;
    ChooseRenderer();
    const uint32_t time = TimeAtOffset(offset);
    // An empty file stops the outputs at the rise.
    if (!Refill(offset)) {
        plug(pn_left_out)->TransmitState(time, ST_STOP);
        plug(pn_right_out)->TransmitState(time, ST_STOP);
        return;
    }
    // Playing starts at the first frame after the history, whatever Refill set read_ to.
    read_ = kHistoryFrames;
    plug(pn_left_out)->TransmitState(time, ST_RUN);
    plug(pn_right_out)->TransmitState(time, ST_RUN);
    // The pitch is taken at the rise's own sample.
    increment_ = IncrementFor(pitch_shift_[offset]);
}

bool ug_wave_in::Refill(int offset) {
    const WaveAudio& a = *audio_;
    const uint64_t total = a.samples.size();
    // Once the data is used up, RenderZeros takes over and counts down to sleep.
    if (read_position_ >= total) {
        renderer_ = &ug_wave_in::RenderZeros;
        ResetStaticCount();
        return false;
    }
    const int history = kHistoryFrames * a.channels;
    // The last frames of the old buffer become the history before the new ones.
    std::copy(buffer_.end() - history, buffer_.end(), buffer_.begin());
    float* at = buffer_.data() + history;
    uint64_t wanted = static_cast<uint64_t>(kBufferFloats - history);
    const float* data = a.samples.data();
    // The loop repeats only while the Gate is high and the read position is before the loop end;
    // after a fall the file plays on to its end.
    if (a.looped && gate_[offset] > 0.0f && read_position_ < a.loop_end) {
        // Up to the loop end, then on from the loop start, until the buffer is full.
        while (wanted > 0) {
            // Example: loop 100 to 1000, position 900, 500 wanted: 100 are copied, the position
            // goes back to 100 and 400 more are copied, ending at 500.
            const uint64_t n = std::min(wanted, a.loop_end - read_position_);
            at = std::copy_n(data + read_position_, n, at);
            wanted -= n;
            read_position_ += n;
            if (read_position_ == a.loop_end) read_position_ = a.loop_start;
        }
    } else {
        const uint64_t n = std::min(wanted, total - read_position_);
        at = std::copy_n(data + read_position_, n, at);
        read_position_ += n;
    }
    // A short final read is padded with silence.
    std::fill(at, buffer_.data() + kBufferFloats, 0.0f);
    // read moves back by the frames shifted out, so it stays on the same audio frame.
    read_ -= kBufferFloats / a.channels - kHistoryFrames;
    return true;
}

void ug_wave_in::EndOfData(int offset, int count) {
    const uint32_t time = TimeAtOffset(offset);
    plug(pn_left_out)->TransmitState(time, ST_STOP);
    plug(pn_right_out)->TransmitState(time, ST_STOP);
    std::fill_n(left_out_ + offset, count, 0.0f);
    std::fill_n(right_out_ + offset, count, 0.0f);
    static_count -= count;
}

template <int kChannels, bool kPitchStreams>
void ug_wave_in::Render(int offset, int count) {
    // Members are copied to locals for the loop and written back at the end or when data runs out.
    const float* table = table_;
    float* left = left_out_;
    float* right = right_out_;
    uint32_t fraction = fraction_;
    int read = read_;
    int32_t increment = increment_;
    const int mark = refill_mark_;
    const int end = offset + count;
    for (int i = offset; i < end; ++i) {
        if constexpr (kPitchStreams) increment = IncrementFor(pitch_shift_[i]);
        fraction += static_cast<uint32_t>(increment);
        // Whole frames carry into read, and only the 24 fraction bits are kept.
        if (fraction > 0xFFFFFF) {
            read += static_cast<int>(fraction >> 24);
            fraction &= 0xFFFFFF;
        }
        if (read >= mark) {
            // Refill adjusts read_, so the local value must be stored first and read back after.
            read_ = read;
            if (!Refill(i)) {
                fraction_ = fraction;
                increment_ = increment;
                EndOfData(i, end - i);
                return;
            }
            read = read_;
        }
        // The top 5 fraction bits choose an 8-tap table row; the low 19 give f, the blend toward
        // the next row.
        const float* t0 = table + 8 * (fraction >> 19);
        const auto f = static_cast<float>(fraction & 0x7FFFF);
        // s points at frame read - 3, so the window is frames read - 3 to read + 4.
        const float* s = buffer_.data() + (read - 3) * kChannels;
        if constexpr (kChannels == 1) {
            // A mono file gives the same sample on both outputs.
            const float v = InterpolateMono(t0, s, f);
            left[i] = v;
            right[i] = v;
        } else {
            InterpolateStereo(t0, s, f, left[i], right[i]);
        }
    }
    fraction_ = fraction;
    read_ = read;
    increment_ = increment;
}

std::unique_ptr<ug_base> ug_wave_player::CreateInstance() const {
    return std::make_unique<ug_wave_player>();
}

void ug_wave_player::ListInterface(InterfaceList& list) {
    // Gate default 10 and no Mode plug, so a Wave Player only plays files.
    ListPlugs(list, "10", false);
}

}  // namespace md
