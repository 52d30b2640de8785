// ug_soundfont_user: what the SoundFont units share: the bank of their document module, the
// preset each channel plays, and one playing zone (a voice): its sample positions, loop,
// stereo partner, 24-bit phase and the 8-tap interpolation.
//
// Threads: OpenSoundFont and CloseSoundFont at engine setup and teardown (they may load the
// bank file); everything else on the audio thread, where nothing allocates, waits or frees: a
// bank is given back by a count, and the document module frees it on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/published.h"
#include "media/soundfont.h"

namespace md {

class MdApplication;
class ug_base;
struct SoundFontLink;

// The hints of the "Bank" and "Patch" inputs both SoundFont units list.
inline constexpr const char* kSoundFontBankHint =
    "Provides external choice of bank. NOTE: Changing bank via external control only works "
    "while audio engine is running";
inline constexpr const char* kSoundFontPatchHint =
    "Provides external choice of patch. NOTE: Changing patch via external control only works "
    "while audio engine is running";

class ug_soundfont_user {
public:
    ug_soundfont_user();
    virtual ~ug_soundfont_user();
    ug_soundfont_user(const ug_soundfont_user&) = delete;
    ug_soundfont_user& operator=(const ug_soundfont_user&) = delete;

protected:
    // GUI notifications a SoundFont unit receives from its document module.
    static constexpr int kStoredSelection = 1;  // the stored banks and presets changed
    static constexpr int kNewBank = 9;          // a new bank (or none) was published

    // Setup: the document module loads its file (unless it did already); the unit takes the
    // interpolation table, the link and the newest bank, and the voice-0 unit starts listening
    // to the document for new banks and selections. A unit without a SoundFont document module
    // gets no bank and stays silent.
    void OpenSoundFont(ug_base& unit);
    // Teardown: gives the bank back and stops listening.
    void CloseSoundFont();

    // The bank held (null: none).
    const SoundFontData* bank() const { return data_; }
    SoundFontSlots& slots() { return slots_; }
    // Gives the held bank back and takes the newest; the slots find their presets in it. The
    // voice must have ended first (it reads the old bank's samples).
    void TakeNewestBank();
    // The channel the document's "Bank" and "Patch" inputs act on. Any thread; lock-free.
    int panel_channel() const;
    // Every slot takes the bank and preset the document stores for its channel.
    void ApplyStoredSelection();
    // Slot 9 (MIDI channel 10) takes the drum bank.
    void SelectDrumBank() { slots_.SelectBank(data_, SoundFontSlots::kDrumSlot, SoundFontSlots::kDrumBank); }
    // The panel shows whether the last note (of any voice) met a ROM sample; asks for the
    // panel's refresh when that changes (or always, with `force`).
    void ShowRomSample(bool rom, bool force = false);
    // Asks the GUI for the document module's refresh (it also frees banks let go).
    void RequestDocumentRefresh();

    // --- the playing zone ---------------------------------------------------------------
    // Sets the voice up on `zone` of the held bank (its positions, loop mode, stereo
    // partner); the phase starts so that the first rendered sample is the sample's start.
    // kPlayable leaves the voice playing; kRom and kNoSample leave it silent.
    ZoneSample::Status StartZone(const Jzone& zone);
    void EndZone() { playing_ = false; }
    bool playing() const { return playing_; }
    bool stereo() const { return stereo_; }
    const ZoneSample& zone_sample() const { return sample_; }

    // Phase increment: `ratio` file samples per output sample (2^24 per sample), limited to
    // at most 128 samples per step.
    static uint32_t IncrementFor(double ratio);
    void SetIncrement(uint32_t increment);
    uint32_t increment() const { return increment_; }

    // Renders up to `count` samples of the zone into `left` and `right` (mono: both the
    // same). Before each sample `per_sample(i)` runs and returns the gain for that sample (it
    // may change the increment). `released` ends a loop-until-release loop. Returns the
    // samples rendered; fewer than `count` when the sample reached its end.
    template <bool kStereo, class PerSample>
    int Render(float* left, float* right, int count, bool released, PerSample&& per_sample);

private:
    class GuiLink;

    // One step of the phase: advances the position and wraps or ends it; false at the end.
    bool Step(bool released);
    // The interpolated value at the position and fraction of `s` (which points at the
    // position), as a sample value (a full-scale sample reads 0.25).
    float Interpolate(const int16_t* s) const;

    std::shared_ptr<SoundFontLink> link_;
    const Published<SoundFontData>::Version* held_ = nullptr;
    const SoundFontData* data_ = nullptr;
    SoundFontSlots slots_;
    const float* table_ = nullptr;
    MdApplication* app_ = nullptr;
    ug_base* unit_ = nullptr;
    std::unique_ptr<GuiLink> gui_link_;

    // The voice.
    bool playing_ = false;
    bool stereo_ = false;
    bool fresh_ = false;  // no sample rendered yet: the fraction still follows the increment
    ZoneSample sample_;
    const int16_t* base_ = nullptr;  // the bank's sample data
    int64_t partner_offset_ = 0;
    uint32_t position_ = 0;
    uint32_t fraction_ = 0;
    uint32_t increment_ = 0;
    uint32_t effective_end_ = 0;
};

template <bool kStereo, class PerSample>
int ug_soundfont_user::Render(float* left, float* right, int count, bool released,
                              PerSample&& per_sample) {
    int i = 0;
    for (; i < count; ++i) {
        const float gain = per_sample(i);
        if (!Step(released)) {
            playing_ = false;
            break;
        }
        const int16_t* s = base_ + position_;
        const float v = Interpolate(s) * gain;
        right[i] = v;
        left[i] = kStereo ? Interpolate(s + partner_offset_) * gain : v;
    }
    if (i > 0) fresh_ = false;
    return i;
}

inline bool ug_soundfont_user::Step(bool released) {
    fraction_ += increment_;
    position_ += fraction_ >> 24;
    fraction_ &= 0xFFFFFF;
    if (position_ >= effective_end_) {
        if (sample_.mode == 0 || (sample_.mode == 3 && released)) {
            effective_end_ = sample_.end;
            if (position_ >= sample_.end) return false;
        } else {
            const uint32_t length = sample_.loop_end - sample_.loop_start;
            position_ = sample_.loop_start + (position_ - sample_.loop_end) % length;
        }
    }
    return true;
}

inline float ug_soundfont_user::Interpolate(const int16_t* s) const {
    const float* t = table_ + 8 * (fraction_ >> 19);
    float a = 0.0f;
    float b = 0.0f;
    for (int j = 0; j < 8; ++j) {
        const auto x = static_cast<float>(s[j - 3]);
        a += t[j] * x;
        b += t[j + 8] * x;
    }
    const float f = static_cast<float>(fraction_ & 0x7FFFF) * (1.0f / 524288.0f);
    return (a + (b - a) * f) * (1.0f / 131072.0f);
}

}  // namespace md
