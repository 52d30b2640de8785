/*
 * Turns MIDI notes, bends and pressure into gate, pitch, velocity and aftertouch signals for each
 * voice. The decoding side keeps a pitch tracker of the last note's glide and picks a voice
 * through the VoiceList. It then sends that voice a kGlideStart event carrying the glide's start
 * and target. Each voice then works from its own callbacks. OnNoteOn resets the bend and drops the
 * gate, ApplyGate raises it a few samples later, and OnGlideStart and OnBend start the two pitch
 * slides whose sum is the pitch. Process writes all four outputs and puts the voice to sleep once
 * none of them is still changing, until an event calls Run again.
 */
#include "modules/midi_to_cv.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/voice_list.h"

namespace md {

namespace {

// A retriggered note holds the gate at 0 for these 3 samples before it rises.
constexpr int kGateDelay = 3;                      // samples from a note to its gate rising
// At 44100 Hz a bend slides for 735 samples.
constexpr float kBendSlideSeconds = 0.016666668f;  // a bend reaches its value in 1/60 s
constexpr int kMonoVelocityRate = 60;              // samples per unit of velocity change, plus 60
// Velocity 127 gives 1.0, and 64 gives about 0.504.
constexpr float kVelocityScale = 0.007874016f;     // 1/127

// Carries a float bit for bit in an int32 event field; FromBits takes it back.
int32_t Bits(float v) {
    return std::bit_cast<int32_t>(v);
}

float FromBits(int32_t v) {
    return std::bit_cast<float>(v);
}

}  // namespace

// --- pitch slides ------------------------------------------------------------------------------

void ug_midi_to_cv::Slide::Start(double from, double to, double per_sample) {
    value = from;
    target = to;
    increment = per_sample;
    left = 0;
    // From 0.5 to 0.6 at 0.001 a sample gives left = 100.
    if (per_sample != 0.0) {
        // Whole samples to the target, rounded; the last one lands on it exactly.
        left = std::max(0, static_cast<int>((to - from) / per_sample + 0.5));
    }
    // A zero increment, or one pointing away from the target (a negative count is clamped to 0),
    // lands on the target at once.
    if (left == 0) {
        value = to;
        increment = 0.0;
    }
}

int ug_midi_to_cv::Slide::StepsBeforeLast() const {
    // An idle slide returns the largest int, so it never shortens a run in WritePitch.
    return left > 0 ? left - 1 : std::numeric_limits<int>::max();
}

void ug_midi_to_cv::Slide::Skip(int steps, double new_value) {
    if (left <= 0) return;
    // Callers pass fewer steps than left, so at least one step remains, and Advance then lands it
    // exactly on the target.
    left -= steps;
    value = new_value;
}

void ug_midi_to_cv::Slide::Advance() {
    if (left <= 0) return;
    if (--left == 0) {
        // The last step sets the target itself, so the additions' rounding never leaves the pitch
        // off the key.
        value = target;
        increment = 0.0;
    } else {
        value += increment;
    }
}

// --- setup -------------------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_midi_to_cv::CreateInstance() const {
    return std::make_unique<ug_midi_to_cv>();
}

void ug_midi_to_cv::ListInterface(InterfaceList& list) {
    ug_notesource::ListInterface(list);
    // clang-format off
    list.push_back(InterfaceObject::Make(&bend_range_, DR_IN, PT_ENUM, "Bend Range", "12", "range 0,12", 0, "Maximum MIDI bender range in semitones"));
    list.push_back(InterfaceObject::Make(&gate_out_, DR_OUT, PT_AUDIO, "Gate", "", "", 0, "Use this to control an envelope (ADSR)"));
    list.push_back(InterfaceObject::Make(&pitch_out_, DR_OUT, PT_AUDIO, "Pitch", "", "", 0, "Use this to control an Oscillator or Filter Pitch"));
    list.push_back(InterfaceObject::Make(&velocity_out_, DR_OUT, PT_AUDIO, "Velocity", "", "", 0, "Provides MIDI velocity level (How fast you hit the key)"));
    list.push_back(InterfaceObject::Make(&aftertouch_out_, DR_OUT, PT_AUDIO, "Aftertouch", "", "", 0, "Provides MIDI Aftertouch level"));
    list.push_back(InterfaceObject::Make(&mono_mode_, DR_IN, PT_ENUM, "Mono Mode", "0", "On=1,Off=0", 2, "Limit sound to one voice. Enables the Retrigger option"));
    list.push_back(InterfaceObject::Make(&retrigger_, DR_IN, PT_ENUM, "Retrigger", "1", "On=1,Off=0", 2, "Retrigger Envelopes when playing legato (you hit a note before releasing previous). Used with Mono Mode."));
    list.push_back(InterfaceObject::Make(&portamento_time_, DR_IN, PT_AUDIO, "Portamento Time", "0", "", 514, "Time for pitch to slide to a new note (When you play legato)"));
    // clang-format on
}

void ug_midi_to_cv::Open() {
    ug_notesource::Open();
    gate_.Bind(plug(pn_gate));
    velocity_.Bind(plug(pn_velocity));
    aftertouch_.Bind(plug(pn_aftertouch));
    for (int p : {pn_gate, pn_pitch, pn_velocity, pn_aftertouch}) {
        // Every output starts static. ResetStaticCount and Run then let Process write the starting
        // values before the voice sleeps.
        plug(p)->TransmitState(position, ST_STATIC);
    }
    ResetStaticCount();
    Run();
}

float ug_midi_to_cv::KeyPitch(int key) {
    // Key 69 gives 0.5 and key 81 gives 0.6: 1/120 a semitone, 0.1 an octave.
    return static_cast<float>(key - 69) * 0.008333334f + 0.5f;
}

float ug_midi_to_cv::GlideSeconds(float portamento) {
    if (portamento == 0.0f) return 0.0f;
    // Portamento 0.5 gives -4400 cents, 2^(-3.667) ≈ 0.079 s. Portamento 1.0 gives 1600 cents,
    // about 2.52 s. Zero means no glide.
    const float cents = (10.0f * portamento - 2.0f) * 12000.0f * 0.1f - 8000.0f;
    return std::exp2(cents / 1200.0f);
}

// --- voice 0: MIDI decoding -------------------------------------------------------------------

double ug_midi_to_cv::TrackerAt(uint32_t t) const {
    if (tracker_increment_ == 0.0) return tracker_target_;
    // The elapsed time is an unsigned sample difference. The value stops at the target once it is
    // passed.
    const double v = tracker_start_ + tracker_increment_ * static_cast<double>(t - tracker_time_);
    const bool passed = tracker_increment_ > 0.0 ? v >= tracker_target_ : v <= tracker_target_;
    return passed ? tracker_target_ : v;
}

void ug_midi_to_cv::DecodeNoteOn(uint32_t time, int channel, int key, int velocity) {
    const double target = KeyPitch(key);
    double from = target;
    double increment = 0.0;
    // last_key_ is set only while the last key played is still held, so a glide happens only when
    // notes overlap.
    if (last_key_ >= 0) {
        // Legato: the new note glides from wherever the last one has got to.
        const float seconds = GlideSeconds(plug(pn_portamento_time)->CurrentSample());
        if (seconds != 0.0f) {
            from = TrackerAt(time);
            // From key 60 to 64 with a glide of 0.079 s at 44100 Hz, (4/120) / 3484 ≈ 9.6e-6 per
            // sample.
            increment = (target - from) / (static_cast<double>(seconds) * sample_rate());
        }
    }
    tracker_time_ = time;
    tracker_start_ = from;
    tracker_target_ = target;
    tracker_increment_ = increment;
    last_key_ = key;

    VoiceList& list = *voices();
    const int v = list.NoteOn(time, channel, key, velocity, mono_mode_ ? 0 : -1);
    // The chosen voice gets the glide's start and target at the note's time, so it slides from
    // where the tracker says the last note had got to.
    if (ug_base* source = list.voice(v).note_source()) {
        source->AddEvent(UEvent(time, kGlideStart, Bits(static_cast<float>(from)), nullptr,
                                Bits(static_cast<float>(target))),
                         true);
    }
}

void ug_midi_to_cv::DecodeNoteOff(uint32_t time, int channel, int key, int velocity) {
    // Releasing an older key while a newer one is held keeps the next note legato.
    if (key == last_key_) last_key_ = -1;
    ug_notesource::DecodeNoteOff(time, channel, key, velocity);
}

// --- every voice ------------------------------------------------------------------------------

void ug_midi_to_cv::HandleEvent(UEvent* e) {
    if (e->type == kGlideStart) {
        OnGlideStart(e->time, FromBits(e->a), FromBits(e->value));
        return;
    }
    ug_notesource::HandleEvent(e);
}

void ug_midi_to_cv::OnNoteOn(uint32_t time, int channel, int, int velocity) {
    Run();
    // A bend of 1.0 with a range of 12 gives 0.1, the same as 12 keys of KeyPitch.
    const double offset = channel_state(channel).bend * bend_range_ / 120.0;
    bend_.Start(offset, offset, 0.0);
    // In mono mode without retrigger the gate stays high through a legato note.
    if (retrigger_ || !mono_mode_) gate_.SetTarget(time, 0.0f);
    const float v = static_cast<float>(velocity) * kVelocityScale;
    if (mono_mode_) {
        const float change = std::fabs(v - velocity_.current());
        // A velocity change from 0 to 1 slides over 120 samples, and no change over 60.
        velocity_.SetTarget(time, v, static_cast<int>((change + 1.0f) * kMonoVelocityRate));
    } else {
        velocity_.SetTarget(time, v, 0);
    }
    gate_level_ = 1.0f;
    // gate_level_ is read when ApplyGate runs, so a note-off within the 3 samples keeps the gate
    // low.
    RunAt(time + kGateDelay, &ug_midi_to_cv::ApplyGate);
}

void ug_midi_to_cv::OnGlideStart(uint32_t time, float start, float target) {
    const float seconds = GlideSeconds(plug(pn_portamento_time)->CurrentSample());
    const double increment =
        seconds != 0.0f ? (static_cast<double>(target) - start) / (seconds * sample_rate()) : 0.0;
    glide_.Start(start, target, increment);
    // The state sent on "Pitch" follows whether either slide is moving now.
    pitch_was_moving_ = PitchMoving();
    plug(pn_pitch)->TransmitState(time, pitch_was_moving_ ? ST_RUN : ST_STATIC);
    ResetStaticCount();
    Run();
}

void ug_midi_to_cv::ApplyGate() {
    gate_.SetTarget(position, gate_level_);
    Run();
}

void ug_midi_to_cv::OnNoteOff(uint32_t time, int) {
    // A pending ApplyGate then raises nothing.
    gate_level_ = 0.0f;
    gate_.SetTarget(time, 0.0f);
    Run();
}

void ug_midi_to_cv::OnBend(uint32_t time, float bend) {
    const double target = bend_range_ * static_cast<double>(bend) / 120.0;
    // Starts from the bend's present value, so a new bend continues a slide still under way.
    bend_.Start(bend_.value, target, (target - bend_.value) / (sample_rate() * kBendSlideSeconds));
    // While the pitch already runs, WritePitch carries the new slide, and no state is sent again.
    if (!PitchMoving() || pitch_was_moving_) return;
    pitch_was_moving_ = true;
    Run();
    ResetStaticCount();
    plug(pn_pitch)->TransmitState(time, ST_RUN);
}

void ug_midi_to_cv::OnPressure(uint32_t time, float pressure) {
    aftertouch_.SetTarget(time, pressure);
    Run();
}

// --- processing -------------------------------------------------------------------------------

bool ug_midi_to_cv::WritePitch(int offset, int count) {
    float* out = pitch_out_ + offset;
    int i = 0;
    while (i < count) {
        if (pitch_was_moving_) {
            // Until the first moving slide's last step, both only add their increments: a
            // run without tests (the same additions in the same order as step by step).
            const int run =
                std::min({count - i, glide_.StepsBeforeLast(), bend_.StepsBeforeLast()});
            if (run > 0) {
                double g = glide_.value, b = bend_.value;
                // An idle slide adds nothing, so its value holds through the run.
                const double gi = glide_.left > 0 ? glide_.increment : 0.0;
                const double bi = bend_.left > 0 ? bend_.increment : 0.0;
                for (int k = 0; k < run; ++k) {
                    out[i + k] = static_cast<float>(g + b);
                    g += gi;
                    b += bi;
                }
                // Writes the summed values back, so the next step continues from exactly where the
                // run ended.
                glide_.Skip(run, g);
                bend_.Skip(run, b);
                i += run;
                continue;
            }
            out[i] = static_cast<float>(glide_.value + bend_.value);
            glide_.Advance();
            bend_.Advance();
            ++i;
            if (!PitchMoving()) {
                // Both slides have landed: from the next sample on the pitch is constant.
                pitch_was_moving_ = false;
                // The stop is marked at the sample after the last moving one.
                plug(pn_pitch)->TransmitState(position + static_cast<uint32_t>(i), ST_STOP);
                ResetStaticCount();
            }
        } else if (static_count > 0) {
            const int n = std::min(count - i, static_count);
            std::fill(out + i, out + i + n, static_cast<float>(glide_.value + bend_.value));
            static_count -= n;
            i += n;
        } else {
            break;
        }
    }
    // True while the pitch still needs writing in later blocks.
    return pitch_was_moving_ || static_count > 0;
}

void ug_midi_to_cv::Process(int offset, int count) {
    bool busy = WritePitch(offset, count);
    busy |= gate_.Process(position, offset, count);
    busy |= velocity_.Process(position, offset, count);
    busy |= aftertouch_.Process(position, offset, count);
    // Sleeps only when no output is busy; the next event's Run wakes the voice.
    if (!busy) SetProcess(&ug_base::SleepProcess);
}

}  // namespace md
