/*
 * Renders a phase-distortion oscillator. Each sample, a 23-bit fraction of the phase is bent
 * through a piecewise-linear map of breakpoints and reads a cosine table, and a one-pole DC
 * blocker then removes the offset. BuildBreakpoints copies one or two shapes into breakpoints_ and
 * records their index ranges as slots. RunCycle renders one cycle of the current slot, and
 * NextSlot moves to the other slot at each phase wrap. ChooseRoutine picks Run for a static or
 * streaming pitch, or Muted for a static pitch above the table's bound, and runs again after every
 * plug change.
 */
#include "modules/oscillator_pd.h"

#include <algorithm>
#include <cmath>

#include "modules/denormal.h"
#include "modules/osc_common.h"
#include "modules/wavetables.h"

namespace md {

namespace {

// Template argument of Run and RunCycle: whether the increment is fixed or is converted per sample
// from a streaming Pitch, and on which scale.
enum PitchMode : int { kPitchStatic = 0, kPitchOctave = 1, kPitchKhz = 2 };

// A point's position moves by slope × depth. For Saw at depth 0.8 the middle point sits at 0.5 −
// 0.4 = 0.1, so the cosine phase climbs half a cycle in the first tenth and the other half over
// the remaining nine tenths.
struct Shape {
    int count;
    bool resonant;
    float points[6][3];  // position at depth 0, slope per unit depth, value
};

// Shapes by "Wave1" value; resonant shapes hold (position, 0, window).
constexpr Shape kShapes[] = {
    {3, false, {{0, 0, 0}, {0.5f, -0.5f, 0.5f}, {1, 0, 1}}},  // Saw
    {6,
     false,
     {{0, 0, 0},
      {0, 0.25f, 0},
      {0.5f, -0.25f, 0.5f},
      {0.5f, 0.25f, 0.5f},
      {1, -0.25f, 1},
      {1, 0, 1}}},                                                       // Square
    {4, false, {{0, 0, 0}, {0, 0.5f, 0}, {1, -0.5f, 1}, {1, 0, 1}}},     // Pulse
    {3, false, {{0, 0, 0}, {0.5f, -0.5f, 1}, {1, 0, 2}}},                // Dbl Sine
    {4, false, {{0, 0, 0}, {0.5f, 0, 0.5f}, {1, -0.5f, 1}, {1, 0, 1}}},  // Saw-Pulse
    {2, true, {{0, 0, 1}, {1, 0, 0}}},                                   // Reso1
    {3, true, {{0, 0, 0}, {0.5f, 0, 1}, {1, 0, 0}}},                     // Reso2
    {3, true, {{0, 0, 1}, {0.5f, 0, 1}, {1, 0, 0}}},                     // Reso3
};
// BuildBreakpoints rejects Wave1 and Wave2 values outside 0 .. kShapeCount − 1 with this bound.
constexpr int kShapeCount = static_cast<int>(std::size(kShapes));

// A phase in cycles (any size) as a 32-bit phase, modulo one cycle.
inline uint32_t CyclesToPhase(float cycles) {
    // Going through 64 bits keeps values of a cycle or more defined, and the cast to 32 bits drops
    // whole cycles: 2.25 cycles gives 0x240000000, kept as 0x40000000, a quarter cycle.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<double>(cycles) * 4294967296.0));
}

}  // namespace

std::unique_ptr<ug_base> ug_oscillator_pd::CreateInstance() const {
    return std::make_unique<ug_oscillator_pd>();
}

void ug_oscillator_pd::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&pitch_, DR_IN, PT_AUDIO, "Pitch", "5", "100, 0, 10, 0", 0x1, "1 Volt per Octave, 5V = Middle A"));
    list.push_back(InterfaceObject::Make(&mod_depth_, DR_IN, PT_AUDIO, "Modulation Depth", "5", "", 0x1, "Controls Waveshape distortion. 0 to 10 Volts = 0 to 100%"));
    list.push_back(InterfaceObject::Make(&out_, DR_OUT, PT_AUDIO, "Audio Out", "0"));
    list.push_back(InterfaceObject::Make(&wave1_, DR_IN, PT_ENUM, "Wave1", "0", "Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 0x1, "Selects different wave shapes"));
    list.push_back(InterfaceObject::Make(&wave2_, DR_IN, PT_ENUM, "Wave2", "0", "None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 0x1, "Selects different wave shapes"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Freq Scale", "0", "1 Volt/Octave, 1 Volt/kHz ", 0, "Switches between 1 Volt per Octave or 1 Volt per kHz response.", &freq_scale_));
    // clang-format on
}

void ug_oscillator_pd::Open() {
    pitch_converter_.Init(sample_rate());
    // The front cosine table supplies both the data RunCycle reads and limit_, the increment above
    // which the fundamental aliases.
    const Uwavetable& cosine = *SharedWavetables().cosine.front();
    cosine_ = cosine.data();
    limit_ = cosine.upper_bound;
    ug_base::Open();
    phase_ = 0;
    dc_ = 0.0f;
    // This comes after limit_ is set so that muted_ compares against the right bound; an increment
    // of 0 starts unmuted.
    SetIncrement(0);
    BuildBreakpoints();
    // 21.99115 is 7π, so the coefficient is 2·sin(π·7/fs), which is about 0.000997 at 44100 Hz.
    dc_coef_ = 2.0f * std::sin(21.99115f / sample_rate());
    // The output is set running once, here; no other method changes its state.
    plug(pn_audio_out)->TransmitState(position, ST_RUN);
    // This needs slots_ from BuildBreakpoints and muted_ from SetIncrement, so it comes last.
    ChooseRoutine();
}

void ug_oscillator_pd::OnPlugStateChange(uint32_t, UConnection* connection, StreamState) {
    switch (connection->to->Index()) {
        case pn_pitch:
        case pn_freq_scale:
            // A streaming Pitch is converted per sample in RunCycle, so only a static Pitch sets
            // increment_, from the value at the current buffer offset.
            if (plug(pn_pitch)->state != ST_RUN) {
                SetIncrement(pitch_converter_.Convert(pitch_[BufferOffset()], freq_scale_));
            }
            break;
        case pn_wave1:
        case pn_wave2:
            // Rebuilding restarts at Wave1's first segment, so a wave change takes effect
            // mid-cycle.
            BuildBreakpoints();
            break;
        default:
            break;
    }
    // The routine is chosen again on every change, since the Pitch state, the freq scale and
    // muted_ all decide it.
    ChooseRoutine();
}

void ug_oscillator_pd::SetIncrement(uint32_t increment) {
    increment_ = increment;
    // Only the static-pitch path uses this flag; a streaming Pitch checks each sample against
    // limit_ in RunCycle.
    muted_ = increment > limit_;
}

void ug_oscillator_pd::BuildBreakpoints() {
    int n = 0;
    // Appends a shape's points at n and returns their index range; two six-point shapes fill all
    // 12 entries of breakpoints_.
    const auto add = [&](int wave) {
        const Shape& s = kShapes[wave];
        Slot slot{n, n + s.count - 1, s.resonant};
        for (int k = 0; k < s.count; ++k, ++n) {
            breakpoints_[n] = {s.points[k][0], s.points[k][1], s.points[k][2]};
        }
        return slot;
    };
    // A value outside the lists plays Saw as Wave1 and nothing as Wave2.
    slots_[0] = add(wave1_ >= 0 && wave1_ < kShapeCount ? wave1_ : 0);
    slot_count_ = 1;
    // Wave2's "None" is −1, so it fails this test and leaves one slot, which NextSlot then repeats
    // every cycle.
    if (wave2_ >= 0 && wave2_ < kShapeCount) {
        slots_[1] = add(wave2_);
        slot_count_ = 2;
    }
    // segment_ 0 equals slots_[0].first, so the next segment search starts inside Wave1.
    slot_ = 0;
    segment_ = 0;
}

void ug_oscillator_pd::NextSlot() {
    // With one slot this stays 0; with two slots it alternates 0, 1, 0.
    slot_ = slot_ + 1 < slot_count_ ? slot_ + 1 : 0;
    segment_ = slots_[slot_].first;
}

void ug_oscillator_pd::ChooseRoutine() {
    // A streaming Pitch is never sent to Muted, because RunCycle silences aliasing pitches sample
    // by sample.
    if (plug(pn_pitch)->state == ST_RUN) {
        if (freq_scale_ == kVoltPerKhz) {
            SetProcess(&ug_oscillator_pd::Run<kPitchKhz>);
        } else {
            SetProcess(&ug_oscillator_pd::Run<kPitchOctave>);
        }
    } else if (muted_) {
        SetProcess(&ug_oscillator_pd::Muted);
    } else {
        SetProcess(&ug_oscillator_pd::Run<kPitchStatic>);
    }
}

void ug_oscillator_pd::Muted(int offset, int count) {
    std::fill(out_ + offset, out_ + offset + count, 0.0f);
}

template <int kPitch>
void ug_oscillator_pd::Run(int offset, int count) {
    int i = 0;
    while (i < count) {
        // The slot can change at each wrap, so the resonant choice is made again for every cycle.
        if (slots_[slot_].resonant) {
            i = RunCycle<true, kPitch>(offset, i, count);
        } else {
            i = RunCycle<false, kPitch>(offset, i, count);
        }
    }
}

template <bool kResonant, int kPitch>
int ug_oscillator_pd::RunCycle(int offset, int i, int count) {
    const Breakpoint* bp = breakpoints_;
    const int first = slots_[slot_].first;
    const int last = slots_[slot_].last;
    int k = segment_;
    uint32_t inc = increment_;
    float* out = out_ + offset;
    const float* depth = mod_depth_ + offset;
    for (; i < count; ++i) {
        if constexpr (kPitch != kPitchStatic) {
            inc = pitch_converter_.Convert<kPitch == kPitchKhz>(pitch_[offset + i]);
            if (inc > limit_) {  // the fundamental would alias: silent, phase held
                out[i] = 0.0f;
                continue;
            }
        }
        float w = depth[i];
        // The negated test also sends NaN to 0; depth is held to 0 .. 0.97.
        if (!(w > 0.0f)) w = 0.0f;
        if (w > 0.97f) w = 0.97f;
        // Phase 0x80000000 gives 0x400000 × 2^-23 = 0.5.
        const float v = static_cast<float>(phase_ >> 9) * 0x1p-23f;
        const auto x = [&](int n) {
            if constexpr (kResonant) {
                return bp[n].position;
            } else {
                return bp[n].position + w * bp[n].slope;
            }
        };
        // From the previous sample's segment: x(k) <= v < x(k + 1) afterwards, so the
        // segment is never empty (the map runs from 0 to 1 and v < 1).
        while (k < last - 1 && x(k + 1) <= v) ++k;
        while (k > first && v < x(k)) --k;
        const float x0 = x(k);
        // Linear interpolation between breakpoint values; the search above leaves x(k + 1) > v ≥
        // x(k), so the divisor is never zero.
        const float y = bp[k].value + (bp[k + 1].value - bp[k].value) * (v - x0) / (x(k + 1) - x0);
        float raw;
        if constexpr (kResonant) {
            // The window y fades between a constant 0.5 and a cosine running 10w + 1 times per
            // cycle: at depth 0.5 that is 6 cycles, and where y reaches 0 only 0.5 remains.
            raw = (0.5f - 0.5f * y) + y * TableRead(cosine_, CyclesToPhase(v * (10.0f * w + 1.0f)));
        } else {
            raw = TableRead(cosine_, CyclesToPhase(y));
        }
        // dc_ follows raw by dc_coef_ of the difference each sample and is subtracted from it,
        // removing the slow offset.
        out[i] = raw - dc_;
        dc_ = FlushDenormal(dc_ - (dc_ - raw) * dc_coef_);
        const uint32_t next = phase_ + inc;
        // Unsigned overflow marks the end of a cycle.
        const bool wrapped = next < phase_;
        phase_ = next;
        if (wrapped) {
            NextSlot();
            // Returning here leaves segment_ as NextSlot set it, at the new slot's first
            // breakpoint, rather than at k.
            return i + 1;
        }
    }
    // Saving k lets the next call resume the segment search where this one ended.
    segment_ = k;
    return i;
}

}  // namespace md
