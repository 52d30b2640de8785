// The voices of a container: each voice owns the units it processes, in processing order.
// Voice 0 always exists and holds every unit of the container that is not a per-voice copy.
//
// Voices are built and sorted during engine setup (processing stopped); afterwards the
// audio thread walks them but the lists do not change.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace md {

class ug_base;

class Voice {
public:
    explicit Voice(int number);
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    int number() const { return number_; }

    // The voice's units, in processing order once sorted. Setup only.
    const std::vector<std::unique_ptr<ug_base>>& modules() const { return modules_; }
    // Takes ownership and appends; returns the unit.
    ug_base* Add(std::unique_ptr<ug_base> unit);
    // Orders the units by ascending sort_order: each goes before the first unit already
    // placed whose sort order is greater than or equal to its own (so units of equal order
    // end up in reverse insertion order).
    void SortByOrder();

    // The unit that starts this voice's notes; null when the voice has none.
    ug_base* note_source() const { return note_source_; }
    void set_note_source(ug_base* unit) { note_source_ = unit; }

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
