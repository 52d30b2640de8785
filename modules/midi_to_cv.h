// "Midi to CV" (ug_midi_to_cv): turns MIDI notes into control voltages for one voice each.
// Voice 0's copy decodes MIDI and hands each note to a voice (voice 0 only, in mono mode);
// each copy then drives its voice's gate, pitch (1 V per octave, key 69 at 5 V, with glide
// and pitch bend), velocity and aftertouch outputs.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ramped_output.h"
#include "engine/ug_notesource.h"

namespace md {

class ug_midi_to_cv : public ug_notesource {
public:
    enum {
        pn_bend_range = pn_notesource_plug_count,  // 2
        pn_gate,
        pn_pitch,
        pn_velocity,
        pn_aftertouch,
        pn_mono_mode,
        pn_retrigger,
        pn_portamento_time,
    };

    // Voice 0's copy to the voice it started: {a = start pitch bits, value = target pitch
    // bits}; the voice glides between them at the "Portamento Time" rate.
    static constexpr int32_t kGlideStart = 12;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Sends every output as static (all 0) and fills one sub-block before sleeping.
    void Open() override;
    void HandleEvent(UEvent* e) override;

    // Pitch of a MIDI key: 1/120 per semitone, key 69 at 0.5.
    static float KeyPitch(int key);
    // Glide time in seconds for a "Portamento Time" sample (1.0 = 10 V); 0 means no glide.
    static float GlideSeconds(float portamento);

protected:
    void DecodeNoteOn(uint32_t time, int channel, int key, int velocity) override;
    void DecodeNoteOff(uint32_t time, int channel, int key, int velocity) override;
    void OnNoteOn(uint32_t time, int channel, int key, int velocity) override;
    void OnNoteOff(uint32_t time, int velocity) override;
    void OnBend(uint32_t time, float bend) override;
    void OnPressure(uint32_t time, float pressure) override;

private:
    // A pitch ramp that stops exactly on its target after a whole number of samples.
    struct Slide {
        double value = 0.0;
        double target = 0.0;
        double increment = 0.0;
        int left = 0;  // samples until value is target

        // Starts moving from `from` to `to` at `per_sample`; a zero rate jumps.
        void Start(double from, double to, double per_sample);
        void Advance();
        // Steps that only add the increment before the one landing on the target (a
        // slide at rest: no limit).
        int StepsBeforeLast() const;
        // After `steps` such steps (at most StepsBeforeLast), now at `new_value`.
        void Skip(int steps, double new_value);
    };

    void Process(int offset, int count);
    // Writes "Pitch"; returns true while more samples are needed.
    bool WritePitch(int offset, int count);
    void ApplyGate();
    void OnGlideStart(uint32_t time, float start, float target);
    void Run() { SetProcess(&ug_midi_to_cv::Process); }
    bool PitchMoving() const { return glide_.left > 0 || bend_.left > 0; }
    // The legato tracker's pitch at time t (voice 0's copy).
    double TrackerAt(uint32_t t) const;

    int16_t bend_range_ = 12;
    float* gate_out_ = nullptr;
    float* pitch_out_ = nullptr;
    float* velocity_out_ = nullptr;
    float* aftertouch_out_ = nullptr;
    int16_t mono_mode_ = 0;
    int16_t retrigger_ = 1;
    float* portamento_time_ = nullptr;

    Slide glide_;
    Slide bend_;
    bool pitch_was_moving_ = false;
    float gate_level_ = 0.0f;
    RampedOutput gate_{RampedOutput::kStep, 1};
    RampedOutput velocity_{RampedOutput::kCubic, 8};
    RampedOutput aftertouch_{RampedOutput::kLinear, 4};

    // Voice 0's copy: the key held last (-1 none) and the pitch a legato note glides from.
    int last_key_ = -1;
    uint32_t tracker_time_ = 0;
    double tracker_start_ = 0.0;
    double tracker_target_ = 0.0;
    double tracker_increment_ = 0.0;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kMidiToCvDescriptions[] = {
    {"Midi to CV", ModuleCategory::kMidi, ModuleSide::kAudio,
     "Turns MIDI notes into the voltages of a voice: \"Gate\" while the key is down, \"Pitch\" (1 "
     "V per octave, the A at 440 Hz being 5 V, with pitch bend and glide), \"Velocity\" and "
     "\"Aftertouch\". It is the note source of a polyphonic synthesiser: its container plays one "
     "voice per note. \"Mono Mode\" plays one note at a time, with legato and \"Portamento "
     "Time\"."},
};

}  // namespace md
