/*
 * Generates band-limited table waves and noise. Open sets the pitch converter, the wave table set
 * and the first increment, and schedules Start to set the phase. ChooseRoutines then picks the
 * process function from which inputs stream. That function is a Core instance specialised by
 * waveform, pitch mode, phase mod and pulse width, wrapped by TableFade during a table change, by
 * StreamingPitch for a moving pitch and by SyncProcess for hard sync. The routines share the
 * phase, the phase-mod offset and the tables in r_, and each stores them back for the next call.
 */
#include "modules/oscillator.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "modules/osc_common.h"

namespace md {

namespace {

constexpr const char* kPitchHint = "1 Volt per Octave, 5V = Middle A";
constexpr const char* kFreqScaleList = "1 Volt/Octave, 1 Volt/kHz ";
constexpr const char* kFreqScaleHint =
    "Switches between 1 Volt per Octave or 1 Volt per kHz response.";

// Pitch handling of a core loop.
enum PitchMode : int { kPitchStatic = 0, kPitchOctave = 1, kPitchKhz = 2 };

// One generator for all noise oscillators of the process. Each routine loads it, runs its
// block and stores it back: engines on two threads may interleave, which only mixes their
// sequences, and the relaxed atomic keeps that well defined.
std::atomic<uint32_t> g_noise_seed{0};

// The float whose mantissa bits are the low 23 bits of s, in [1, 2), minus 1.5.
inline float NoiseSample(uint32_t& s) {
    // A linear congruential step modulo 2^32, by unsigned wraparound.
    s = s * 1664525u + 1013904223u;
    // The result lies in [-0.5, 0.5): low bits that are all zero give 1.0 - 1.5.
    return std::bit_cast<float>(0x3F800000u | (s & 0x7FFFFFu)) - 1.5f;
}

// The phase offset between the two ramps of the pulse: high for (1 - w) / 2 of a cycle.
inline uint32_t PulseOffset(float width) {
    float w = width;
    // Not-a-number fails the test and takes the low end of the clamp, -0.99.
    if (!(w > -0.99f)) w = -0.99f;
    if (w > 0.99f) w = 0.99f;
    // Width 0 gives 2^31, half a cycle, which is a square; 0.5 gives 2^30, a quarter; 0.99 gives
    // about 0.01 × 2^31.
    return static_cast<uint32_t>((1.0 - static_cast<double>(w)) * 2147483648.0);
}

}  // namespace

std::unique_ptr<ug_base> ug_oscillator2::CreateInstance() const {
    return std::make_unique<ug_oscillator2>();
}

void ug_oscillator2::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&pitch_, DR_IN, PT_AUDIO, "Pitch", "5", "100, 0, 10, 0", 0x1, kPitchHint));
    list.push_back(InterfaceObject::Make(&pulse_width_, DR_IN, PT_AUDIO, "Pulse Width", "5", "", 0x1, "Width of rectangular pulse. -10 to 10 Volts = 0 to 100%"));
    list.push_back(InterfaceObject::Make(&waveform_, DR_IN, PT_ENUM, "Waveform", "1", "Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise", 0x1, "Selects different wave shapes"));
    list.push_back(InterfaceObject::Make(&out_, DR_OUT, PT_AUDIO, "Audio Out", "0"));
    list.push_back(InterfaceObject::Make(&sync_, DR_IN, PT_AUDIO, "Sync", "0", "100, 0, 5, -5", 0x1, "Syncs this Oscillator to an external signal, usually another oscillator to produce a gnarly sound."));
    list.push_back(InterfaceObject::Make(&phase_mod_, DR_IN, PT_AUDIO, "Phase Mod", "0", "100, 0, 10, 0", 0x1, "Varies the phase (-5 to +5 Volts), used for yamaha style frequency modulation.  Don't work on Pulse waveform."));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Freq Scale", "0", kFreqScaleList, 0, kFreqScaleHint, &freq_scale_));
    list.push_back(InterfaceObject::Make(&pm_depth_, DR_IN, PT_AUDIO, "PM Depth", "5", "100, 0, 10, 0", 0x1, "Varies the phase modulation depth (0 to 10 Volts)"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_BOOL, "Smooth Peaks (Gibbs Effect)", "1", "", 0, "Improves the Wave Appearance by rolling off upper harmonics, reduces wave 'brightness' though.", &smooth_peaks_));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_BOOL, "Sync X-Fade (Anti Alias)", "1", "", 0, "Reduces Alias noise when Syncing at Audio rates. Can be disabled to provide precise note-on phase sync (usefull for phase modulation patches)", &sync_xfade_));
    // clang-format on
}

void ug_oscillator2::Open() {
    pitch_converter_.Init(sample_rate());
    tables_ = &SharedWavetables();
    ug_base::Open();
    // The pink noise filters start from rest.
    std::fill(std::begin(pink_), std::end(pink_), 0.0f);
    sync_fade_count_ = 0;
    // Set before ChooseTableSet, which reads increment_ through IncrementAt when the pitch is
    // static.
    increment_ = pitch_converter_.Convert(pitch_[BufferOffset()], freq_scale_);
    ChooseTableSet();
    // The output streams from the start in every mode.
    plug(pn_audio_out)->TransmitState(position, ST_RUN);
    // Start sets the phase at the unit's position.
    RunAt(position, &ug_oscillator2::Start);
    ChooseRoutines();
}

void ug_oscillator2::Start() {
    const int i = BufferOffset();
    r_.pm_offset = PmOffset(phase_mod_[i], pm_depth_[i]);
    // Core reads the table at the base phase minus the modulation offset, so this starts the cycle
    // at base phase 0. An offset of 2^30 gives a read phase of 3 × 2^30.
    r_.phase = 0u - r_.pm_offset;
    sync_low_ = SyncLow(sync_[i]);
    // last_sync_ gives SyncProcess the sample before its first one.
    last_sync_ = sync_[i];
}

void ug_oscillator2::OnPlugStateChange(uint32_t, UConnection* connection, StreamState state) {
    const int i = BufferOffset();
    const bool now_static = state != ST_RUN;
    switch (connection->to->Index()) {
        case pn_phase_mod:
            if (now_static) {
                const uint32_t o = PmOffset(phase_mod_[i], pm_depth_[i]);
                // The offset Core applied per sample is now held: the phase moves by the old
                // offset minus the new one, as it does in Core.
                r_.phase += r_.pm_offset - o;
                r_.pm_offset = o;
            }
            break;
        case pn_sync:
            if (now_static) {
                const bool low = SyncLow(sync_[i]);
                // A static sync that has gone from low to high counts as a rising edge exactly at
                // this sample.
                if (sync_low_ && !low) SyncReset(i, 0.0f);
                sync_low_ = low;
                last_sync_ = sync_[i];
            }
            break;
        case pn_pitch:
        case pn_freq_scale:
            // increment_ serves only a static pitch; with noise there is no table set to select
            // from.
            if (plug(pn_pitch)->state != ST_RUN) {
                increment_ = pitch_converter_.Convert(pitch_[i], freq_scale_);
                if (table_set_ != nullptr) SelectTable(increment_);
            }
            break;
        case pn_waveform:
        case pn_smooth_peaks:
            // Changing Waveform or Smooth Peaks changes the table set and restarts from its first
            // table.
            ChooseTableSet();
            break;
        default:
            break;
    }
    // Every change re-picks the routines, since any of these inputs may change which Core applies.
    ChooseRoutines();
}

void ug_oscillator2::ChooseTableSet() {
    switch (waveform_) {
        case kSine:
            table_set_ = &tables_->sine;
            break;
        case kSaw:
        case kRamp:
        case kPulse:
            // Saw, Ramp and Pulse read the same saw tables: Ramp negates the reads and Pulse
            // subtracts two of them.
            table_set_ = smooth_peaks_ ? &tables_->saw_smooth : &tables_->saw_plain;
            break;
        case kTriangle:
            table_set_ = &tables_->triangle;
            break;
        case kWhiteNoise:
        case kPinkNoise:
            table_set_ = nullptr;
            // Noise uses no table, and the table state is left as it was.
            return;
        default:  // a value outside the list plays a sine rather than nothing
            table_set_ = &tables_->sine;
            break;
    }
    // As at the start: from the richest table, with the bounds invalid so that the choice
    // for the pitch is made now, behind a fade.
    const Uwavetable* first = table_set_->front().get();
    r_.previous = first;
    r_.current = first;
    r_.render_data = first->data();
    // A fade bound above the upper bound matches no increment, so SelectTable below cannot keep
    // the table. It makes its choice and fades to it from the first table.
    r_.fade_bound = 1;
    r_.upper_bound = 0;
    r_.table_fade_count = 0;
    SelectTable(IncrementAt(BufferOffset()));
}

uint32_t ug_oscillator2::IncrementAt(int index) const {
    if (plug(pn_pitch)->state == ST_RUN) {
        return pitch_converter_.Convert(pitch_[index], freq_scale_);
    }
    return increment_;
}

void ug_oscillator2::SelectTable(uint32_t increment) {
    // No new choice is made while a fade runs; TableFade asks again when the fade ends.
    if (r_.table_fade_count > 0) return;
    // An increment between the current table's fade bound and upper bound keeps that table.
    if (increment >= r_.fade_bound && increment <= r_.upper_bound) return;
    const WavetableSet& set = *table_set_;
    const Uwavetable* next;
    // An increment above the last table's range reads the silent table.
    if (increment > set.back()->upper_bound) {
        next = &tables_->silent;
    } else {
        size_t k = set.size() - 1;
        while (k > 0 && increment < set[k]->lower_bound) --k;
        next = set[k].get();
    }
    r_.previous = r_.current;
    r_.current = next;
    // TableFade mixes the previous table into this one over kTableFadeSamples samples.
    r_.table_fade_count = kTableFadeSamples;
    r_.fade_bound = next->fade_bound;
    r_.upper_bound = next->upper_bound;
    // Re-picks the routines so that TableFade wraps the core from the next call.
    ChooseRoutines();
}

ug_oscillator2::Routine ug_oscillator2::CoreFor(bool pitch_runs, bool pm_runs, bool pw_runs) const {
    // A static pitch uses increment_; a streaming one is converted per sample in the scale that
    // Freq Scale selects.
    const int pitch = !pitch_runs                  ? kPitchStatic
                      : freq_scale_ == kVoltPerKhz ? kPitchKhz
                                                   : kPitchOctave;
    // [pitch][phase mod runs]
    using R = Routine;
    if (waveform_ == kPulse) {
        static constexpr R kStaticWidth[3][2] = {
            {&ug_oscillator2::Core<false, true, 0, false, false>,
             &ug_oscillator2::Core<false, true, 0, true, false>},
            {&ug_oscillator2::Core<false, true, 1, false, false>,
             &ug_oscillator2::Core<false, true, 1, true, false>},
            {&ug_oscillator2::Core<false, true, 2, false, false>,
             &ug_oscillator2::Core<false, true, 2, true, false>},
        };
        static constexpr R kRunningWidth[3][2] = {
            {&ug_oscillator2::Core<false, true, 0, false, true>,
             &ug_oscillator2::Core<false, true, 0, true, true>},
            {&ug_oscillator2::Core<false, true, 1, false, true>,
             &ug_oscillator2::Core<false, true, 1, true, true>},
            {&ug_oscillator2::Core<false, true, 2, false, true>,
             &ug_oscillator2::Core<false, true, 2, true, true>},
        };
        // Pulse width matters only to Pulse; for the other waveforms its state is not consulted.
        return (pw_runs ? kRunningWidth : kStaticWidth)[pitch][pm_runs];
    }
    static constexpr R kPlain[3][2] = {
        {&ug_oscillator2::Core<false, false, 0, false, false>,
         &ug_oscillator2::Core<false, false, 0, true, false>},
        {&ug_oscillator2::Core<false, false, 1, false, false>,
         &ug_oscillator2::Core<false, false, 1, true, false>},
        {&ug_oscillator2::Core<false, false, 2, false, false>,
         &ug_oscillator2::Core<false, false, 2, true, false>},
    };
    static constexpr R kNegated[3][2] = {
        {&ug_oscillator2::Core<true, false, 0, false, false>,
         &ug_oscillator2::Core<true, false, 0, true, false>},
        {&ug_oscillator2::Core<true, false, 1, false, false>,
         &ug_oscillator2::Core<true, false, 1, true, false>},
        {&ug_oscillator2::Core<true, false, 2, false, false>,
         &ug_oscillator2::Core<true, false, 2, true, false>},
    };
    // Ramp takes the negated instances; Sine, Saw, Triangle and any other value take the plain
    // ones.
    return (waveform_ == kRamp ? kNegated : kPlain)[pitch][pm_runs];
}

void ug_oscillator2::ChooseRoutines() {
    if (waveform_ == kWhiteNoise) {
        SetProcess(&ug_oscillator2::WhiteNoise);
        return;
    }
    if (waveform_ == kPinkNoise) {
        SetProcess(&ug_oscillator2::PinkNoise);
        return;
    }
    const bool pw_runs = plug(pn_pulse_width)->state == ST_RUN;
    // A static width is converted once here from the current sample; a streaming width is
    // converted per sample in Core.
    if (!pw_runs) pulse_offset_ = PulseOffset(pulse_width_[BufferOffset()]);
    r_.core =
        CoreFor(plug(pn_pitch)->state == ST_RUN, plug(pn_phase_mod)->state == ST_RUN, pw_runs);
    // During a table fade, TableFade wraps the core and calls it once for each table.
    r_.inner = r_.table_fade_count > 0 ? &ug_oscillator2::TableFade : r_.core;
    // Sync comes first, and stays while a sync crossfade is still running; next comes a streaming
    // pitch; otherwise the inner routine runs directly as the process function.
    if (plug(pn_sync)->state == ST_RUN || sync_fade_count_ > 0) {
        SetProcess(&ug_oscillator2::SyncProcess);
    } else if (plug(pn_pitch)->state == ST_RUN) {
        SetProcess(&ug_oscillator2::StreamingPitch);
    } else {
        SetProcess(r_.inner);
    }
}

void ug_oscillator2::Render(int offset, int count) {
    // This is the choice ChooseRoutines makes below sync, made per call so that RenderSyncStretch
    // can render either cycle.
    if (plug(pn_pitch)->state == ST_RUN) {
        StreamingPitch(offset, count);
    } else {
        (this->*r_.inner)(offset, count);
    }
}

void ug_oscillator2::StreamingPitch(int offset, int count) {
    // The table for a moving pitch is chosen at fixed points of the sample clock, not at the
    // start of each call: calls begin wherever host blocks, sub-blocks and events cut them,
    // and the sound must not depend on that.
    const uint32_t start = TimeAtOffset(offset);
    int done = 0;
    while (done < count) {
        // How far the first sample not yet rendered lies past the last fixed point of the sample
        // clock.
        const int into = static_cast<int>((start + static_cast<uint32_t>(done)) %
                                          kTableSelectInterval);
        if (into == 0) SelectTable(IncrementAt(offset + done));
        // Example: a call starting 5 samples past a fixed point first renders kTableSelectInterval
        // - 5 samples, up to the next point, and selects there.
        const int n = std::min(count - done, kTableSelectInterval - into);
        (this->*r_.inner)(offset + done, n);
        done += n;
    }
}

// --- table waves ------------------------------------------------------------------------

template <bool kRamp, bool kPulse, int kPitch, bool kPmRuns, bool kPwRuns>
void ug_oscillator2::Core(int offset, int count) {
    // The table set by ChooseTableSet, or the one TableFade points at for its current pass.
    const float* d = r_.render_data;
    float* out = out_ + offset;
    uint32_t p = r_.phase;
    uint32_t o_last = r_.pm_offset;
    uint32_t inc = increment_;
    uint32_t q = pulse_offset_;
    int i = 0;
#if MD_SSE_LANES
    if constexpr (kPitch == kPitchStatic && !kPmRuns && !kPwRuns) {
        // Fixed increment: four samples at a time, the table reads side by side.
        const __m128i step = _mm_set1_epi32(static_cast<int>(4 * inc));
        const __m128i pulse = _mm_set1_epi32(static_cast<int>(q));
        __m128i phase =
            _mm_add_epi32(_mm_set1_epi32(static_cast<int>(p)),
                          _mm_setr_epi32(0, static_cast<int>(inc), static_cast<int>(2 * inc),
                                         static_cast<int>(3 * inc)));
        for (; i + 4 <= count; i += 4) {
            __m128 v;
            if constexpr (kPulse) {
                v = _mm_sub_ps(TableRead4(d, _mm_sub_epi32(phase, pulse)), TableRead4(d, phase));
            } else if constexpr (kRamp) {
                v = _mm_xor_ps(TableRead4(d, phase), _mm_set1_ps(-0.0f));
            } else {
                v = TableRead4(d, phase);
            }
            _mm_storeu_ps(out + i, v);
            phase = _mm_add_epi32(phase, step);
        }
        // The scalar phase catches up by the samples done four at a time; the loop below finishes
        // the remaining 0 to 3.
        p += static_cast<uint32_t>(i) * inc;
    }
#endif
    for (; i < count; ++i) {
        if constexpr (kPitch != kPitchStatic) {
            // A moving pitch gives each sample its own increment.
            inc = pitch_converter_.Convert<kPitch == kPitchKhz>(pitch_[offset + i]);
        }
        if constexpr (kPmRuns) {
            const uint32_t o = PmOffset(phase_mod_[offset + i], pm_depth_[offset + i]);
            // The read phase is the base phase minus the offset, so a new offset moves it by the
            // difference.
            p += o_last - o;
            o_last = o;
        }
        if constexpr (kPwRuns) q = PulseOffset(pulse_width_[offset + i]);
        float v;
        if constexpr (kPulse) {
            // Two ramps half a width apart: a band-limited rectangle without DC.
            v = TableRead(d, p - q) - TableRead(d, p);
        } else if constexpr (kRamp) {
            v = -TableRead(d, p);
        } else {
            v = TableRead(d, p);
        }
        out[i] = v;
        p += inc;
    }
    // The phase and offset carry over to the next call.
    r_.phase = p;
    r_.pm_offset = o_last;
}

void ug_oscillator2::TableFade(int offset, int count) {
    // At most kTableFadeSamples, the size of old, since SelectTable sets the count to that.
    const int n = std::min(r_.table_fade_count, count);
    float* out = out_ + offset;
    if (n > 0) {
        // The same samples from both tables, mixed from old to new.
        float old[kTableFadeSamples];
        const uint32_t phase = r_.phase;
        // Saved so that both passes start from the same phase and offset and give the same samples
        // from either table.
        const uint32_t pm_offset = r_.pm_offset;
        r_.render_data = r_.previous->data();
        (this->*r_.core)(offset, n);
        std::copy(out, out + n, old);
        r_.phase = phase;
        r_.pm_offset = pm_offset;
        r_.render_data = r_.current->data();
        (this->*r_.core)(offset, n);
        constexpr float kStep = 1.0f / (kTableFadeSamples + 1);
        for (int i = 0; i < n; ++i) {
            // x is the old table's weight and falls by 1/(kTableFadeSamples + 1) per sample. The
            // fade's first sample weighs the old table kTableFadeSamples/(kTableFadeSamples + 1)
            // and its last 1/(kTableFadeSamples + 1); the count kept in r_ carries the ramp across
            // calls.
            const float x = static_cast<float>(r_.table_fade_count - i) * kStep;
            out[i] = (1.0f - x) * out[i] + x * old[i];
        }
        r_.table_fade_count -= n;
    }
    // The rest of the call, and every later call, reads the new table.
    r_.render_data = r_.current->data();
    if (count > n) (this->*r_.core)(offset + n, count - n);
    if (r_.table_fade_count == 0) {
        // With the fade over, a static pitch gets the choice SelectTable refused during the fade,
        // and ChooseRoutines drops TableFade.
        r_.previous = r_.current;
        // A moving pitch gets its next choice at the next fixed point (StreamingPitch).
        if (plug(pn_pitch)->state != ST_RUN) SelectTable(increment_);
        ChooseRoutines();
    }
}

// --- hard sync --------------------------------------------------------------------------

void ug_oscillator2::SyncReset(int index, float fraction) {
    const uint32_t inc = IncrementAt(index);
    const uint32_t o = PmOffset(phase_mod_[index], pm_depth_[index]);
    // The crossing lay `fraction` samples before this one: the new cycle is that far on.
    const uint32_t phase = static_cast<uint32_t>(static_cast<double>(inc) * fraction) - o;
    if (sync_xfade_) {
        // The old phase relative to the new one, so that RenderSyncStretch can render the cycle
        // that was cut off.
        sync_phase_diff_ = r_.phase - phase;
        sync_fade_count_ = kSyncFadeSamples;
    }
    // Without the crossfade the phase just jumps to the new cycle.
    r_.phase = phase;
    r_.pm_offset = o;
}

void ug_oscillator2::RenderSyncStretch(int offset, int count) {
    while (count > 0 && sync_fade_count_ > 0) {
        // The first samples after a restart twice: the old cycle carried on, and the new one.
        const int n = std::min(count, sync_fade_count_);
        // Rendering the old cycle may change the state and the process function (a table fade that
        // ends calls ChooseRoutines), so both are restored before the new cycle is rendered.
        const RenderState saved = r_;
        const ProcessFn saved_process = GetProcess();
        // n is at most sync_fade_count_, which SyncReset sets to kSyncFadeSamples, the size of
        // old.
        float old[kSyncFadeSamples];
        float* out = out_ + offset;
        r_.phase += sync_phase_diff_;
        Render(offset, n);
        std::copy(out, out + n, old);
        r_ = saved;
        SetProcess(saved_process);
        Render(offset, n);
        for (int i = 0; i < n; ++i) {
            // The old cycle's weight falls by 0.2 per sample and carries on across stretches: with
            // three fade samples left it is 0.6, 0.4 and 0.2.
            const float x = static_cast<float>(sync_fade_count_ - i) * 0.2f;
            out[i] = (1.0f - x) * out[i] + x * old[i];
        }
        sync_fade_count_ -= n;
        offset += n;
        count -= n;
    }
    if (count > 0) Render(offset, count);
}

void ug_oscillator2::SyncProcess(int offset, int count) {
    const float* s = sync_ + offset;
    int i = 0;
    while (i < count) {
        // The stretch up to the next change of (Sync <= 0).
        int j = i;
        while (j < count && SyncLow(s[j]) == sync_low_) ++j;
        if (j > i) RenderSyncStretch(offset + i, j - i);
        if (j == count) break;
        // Only a rising crossing restarts the cycle; a falling one just flips the level.
        if (sync_low_) {
            // Rising: b <= 0 < c, the crossing lies c / (c - b) samples before sample j.
            const float b = j > 0 ? s[j - 1] : last_sync_;
            const float c = s[j];
            // Example: b = -0.1 and c = 0.3 give 0.3 / 0.4 = 0.75 of a sample before j; b = 0
            // gives 1.
            float fraction = c / (c - b);
            if (!(fraction <= 1.0f)) fraction = 1.0f;  // b not a number
            if (!(fraction >= 0.0f)) fraction = 0.0f;
            SyncReset(offset + j, fraction);
        }
        sync_low_ = !sync_low_;
        i = j;
    }
    // The last sample serves as b for the next call's first sample.
    last_sync_ = s[count - 1];
    // Once the crossfade is out and sync is static, the routines drop SyncProcess.
    if (sync_fade_count_ == 0 && plug(pn_sync)->state != ST_RUN) ChooseRoutines();
}

// --- noise ------------------------------------------------------------------------------

void ug_oscillator2::WhiteNoise(int offset, int count) {
    // The shared seed is loaded once and stored back after the block.
    uint32_t s = g_noise_seed.load(std::memory_order_relaxed);
    float* out = out_ + offset;
    for (int i = 0; i < count; ++i) out[i] = NoiseSample(s);
    g_noise_seed.store(s, std::memory_order_relaxed);
}

void ug_oscillator2::PinkNoise(int offset, int count) {
    // White noise through six one-pole sections spread over the audio band: -3 dB/octave.
    uint32_t s = g_noise_seed.load(std::memory_order_relaxed);
    // The filter states persist across calls in pink_, and Open clears them.
    float b0 = pink_[0], b1 = pink_[1], b2 = pink_[2], b3 = pink_[3], b4 = pink_[4], b5 = pink_[5];
    float* out = out_ + offset;
    for (int i = 0; i < count; ++i) {
        const float u = NoiseSample(s);
        b0 = 0.997f * b0 + 0.029591f * u;
        b1 = 0.985f * b1 + 0.032534f * u;
        b2 = 0.95f * b2 + 0.048056f * u;
        b3 = 0.85f * b3 + 0.090579f * u;
        b4 = 0.62f * b4 + 0.10899f * u;
        b5 = 0.25f * b5 + 0.255784f * u;
        out[i] = b0 + b1 + b2 + b3 + b4 + b5;
    }
    pink_[0] = b0, pink_[1] = b1, pink_[2] = b2, pink_[3] = b3, pink_[4] = b4, pink_[5] = b5;
    g_noise_seed.store(s, std::memory_order_relaxed);
}

}  // namespace md
