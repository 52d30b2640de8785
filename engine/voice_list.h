// The voices of a container: each voice owns the units it processes, in processing order.
// Voice 0 always exists and holds every unit of the container that is not a per-voice copy;
// voices 1 and up hold the copies of voice 0's per-voice units (flag 0x4).
//
// Threads: the lists are built and sorted during engine setup (processing stopped); all
// voices a container will ever have are created then, so the audio thread never allocates a
// voice. Allocation, release, suspension and resumption run on the audio thread while note
// sources handle their events.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

namespace md {

class ug_base;

// Events a voice posts to its note source (the module's own event types).
namespace voice_event {
inline constexpr int32_t kNoteOn = 7;     // a = channel, b = velocity, value = key
inline constexpr int32_t kNoteOff = 8;    // a = channel, b = velocity, value = key
inline constexpr int32_t kNoteKill = 9;   // a = channel, b = velocity, value = key
inline constexpr int32_t kBend = 10;      // a = channel, value = signed 14-bit bend
inline constexpr int32_t kPressure = 11;  // a = channel, value = pressure 0..127
}  // namespace voice_event

class Voice {
public:
    // Release time while the note is held.
    static constexpr int32_t kHeld = INT_MAX;

    explicit Voice(int number);
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    int number() const { return number_; }

    // The voice's units, in processing order once sorted. Setup only.
    const std::vector<std::unique_ptr<ug_base>>& modules() const { return modules_; }
    // Takes ownership and appends; returns the unit.
    ug_base* Add(std::unique_ptr<ug_base> unit);
    // Gives up ownership of `unit`; null when the voice doesn't hold it.
    std::unique_ptr<ug_base> Take(const ug_base* unit);
    // Orders the units by ascending sort_order: each goes before the first unit already
    // placed whose sort order is greater than or equal to its own (so units of equal order
    // end up in reverse insertion order).
    void SortByOrder();

    // The unit that starts this voice's notes; null when the voice has none.
    ug_base* note_source() const { return note_source_; }
    void set_note_source(ug_base* unit) { note_source_ = unit; }

    // --- audio thread ---------------------------------------------------------------------
    // Takes the note: channel, key, note-on time; held again, not killed, not sustained;
    // resumes the voice's units when suspended; posts kNoteOn (with wake) to the note source.
    void Start(uint32_t time, int channel, int key, int velocity);
    // Ends the note at `time` and posts kNoteOff.
    void Release(uint32_t time, int velocity);
    // Cuts a released note short (its key was pressed again) and posts kNoteKill.
    void Kill(uint32_t time);
    // The note source's sound ended by itself (a sample played out): a held voice counts as
    // released at `time`, so that it is free for the next note. Posts nothing.
    void Free(uint32_t time);
    // A released voice whose outputs went quiet: its per-voice units (except note sources,
    // which keep decoding) leave processing, and it becomes the first choice for the next
    // note. No-op for a held or already suspended voice.
    void SuspendVoice();
    // Brings the per-voice units back (at the voice's next start).
    void ResumeVoice();
    // Posts an event of `type` (with wake) to the note source.
    void Post(uint32_t time, int32_t type, int32_t a, int32_t b, int32_t value) const;

    bool IsHeld() const { return release_time == kHeld; }
    // Samples since the release; the largest possible age for a voice that was suspended
    // or never used (release time 0), so those come first. Ages, not absolute times, are
    // compared, so the order holds across the wrap of the sample clock.
    uint32_t ReleaseAge(uint32_t now) const;
    uint32_t NoteOnAge(uint32_t now) const { return now - static_cast<uint32_t>(note_on_time); }

    int32_t release_time = 0;  // kHeld, the note-off time, or 0 (suspended / never used)
    int32_t note_on_time = 0;
    int16_t channel = 0;
    int16_t key = 0;
    bool killed = false;
    bool suspended = false;
    bool open = false;
    bool sustained = false;  // note-off arrived while the sustain pedal was down
    bool played = false;     // has started a note since the engine started

private:
    std::vector<std::unique_ptr<ug_base>> modules_;
    ug_base* note_source_ = nullptr;
    int number_;
};

class VoiceList {
public:
    // Starts with voice 0.
    VoiceList();
    virtual ~VoiceList();
    VoiceList(const VoiceList&) = delete;
    VoiceList& operator=(const VoiceList&) = delete;

    int voice_count() const { return static_cast<int>(voices_.size()); }
    // Voice `number`, 0 <= number < voice_count().
    Voice& voice(int number) { return *voices_[static_cast<size_t>(number)]; }
    const Voice& voice(int number) const { return *voices_[static_cast<size_t>(number)]; }
    // The voice new units of the container are added to.
    Voice& last_voice() { return *voices_.back(); }
    const std::vector<std::unique_ptr<Voice>>& voices() const { return voices_; }
    // Setup only: appends a voice numbered voice_count().
    Voice& AddVoice();

    // --- audio thread, at sample time t -------------------------------------------------
    // Starts a note. `forced` >= 0 takes that voice (voice 0 when out of range); -1
    // allocates one (AllocateVoice). Returns the voice number.
    int NoteOn(uint32_t t, int channel, int key, int velocity, int forced);
    // Releases the highest-numbered voice holding channel/key that is not sustained. Key -1
    // releases every held voice of the channel (channel -1: of every channel), sustained
    // ones included.
    void NoteOff(uint32_t t, int channel, int key, int velocity);
    // The sustain pedal is down: marks the voice that would be released sustained instead.
    void Hold(uint32_t t, int channel, int key);
    // The pedal went up: releases every sustained voice of the channel with velocity 64.
    void ReleaseSustained(uint32_t t, int channel);
    // Posts an event to the note source of every voice sounding on `channel` (started at
    // least once and not suspended): pitch bend and channel pressure.
    void PostToChannel(uint32_t t, int channel, int32_t type, int32_t value);

    // Posts a program change (UET_PROG_CHANGE, with wake) to every unit of every voice whose
    // program scope is `scope`: voice copies follow their originals' programs.
    void ProgramChangeToScope(uint32_t t, const ug_base* scope, int program);

    // The voice the next note takes (without starting it): voice 0 while it has never
    // played; otherwise, scanning from the highest voice down, a released voice of the same
    // channel and key is killed first, then the released voice with the oldest release wins
    // (suspended and unused voices count as oldest), else the held voice with the oldest
    // note-on is stolen. Ties go to the higher voice.
    int AllocateVoice(uint32_t t, int channel, int key);

    // Voices allowed at once; bound to the container's "Polyphony" setting. Takes effect
    // when the voices are created at engine start.
    int16_t polyphony = 8;

protected:
    // Destroys every voice and its units, highest voice first (voice copies before the
    // units they were copied from).
    void DestroyVoices();

private:
    std::vector<std::unique_ptr<Voice>> voices_;
};

}  // namespace md
