/*
 * Binds a SoundFont unit to its document module's bank and runs one voice over a zone's samples.
 * OpenSoundFont takes the interpolation table, the shared link and the newest published bank. A
 * unit without the voice-copy flag also gets a GuiLink, which turns the document's bank-loaded and
 * stored-changed notifications into notifications posted to the unit through the engine. Banks are
 * held by acquire and release on the link's published bank, so each bank held is released before
 * its pointers are replaced or cleared. StartZone sets the voice's positions from a zone and
 * primes the phase so that the first Step lands on the start sample; SetIncrement keeps that
 * priming until something is rendered.
 */
#include "modules/soundfont_user.h"

#include <algorithm>
#include <cmath>

#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/ug_base.h"
#include "modules/lookup_table.h"
#include "modules/sinc_interpolation.h"
#include "modules/soundfont_doc.h"
#include "parameters/notifier.h"

namespace md {

// Listens to the document module on the GUI thread and passes a new bank (kind 9) and a
// changed stored selection (kind 1) to the voice-0 unit as GUI notifications.
class ug_soundfont_user::GuiLink : public Notifiable {
public:
    GuiLink(ug_base& unit, Ctl_Soundfont_base& doc, MdAudioMaster& engine)
        : unit_(unit), doc_(&doc), engine_(engine) {
        doc_->AddListener(this);
    }
    ~GuiLink() override {
        if (doc_) doc_->RemoveListener(this);
    }
    GuiLink(const GuiLink&) = delete;
    GuiLink& operator=(const GuiLink&) = delete;

    void OnNotify(Notifier&, int code, int) override {
        // Clearing doc_ here keeps the destructor from calling RemoveListener on a document that
        // is already gone.
        if (code == param_notify::kDestroyed) {
            doc_ = nullptr;
        } else if (code == soundfont_notify::kBankLoaded) {
            engine_.PostUiNotify(&unit_, kNewBank, 0);
        } else if (code == soundfont_notify::kStoredChanged) {
            engine_.PostUiNotify(&unit_, kStoredSelection, 0);
        }
    }

private:
    ug_base& unit_;
    Ctl_Soundfont_base* doc_;  // null once it is gone
    MdAudioMaster& engine_;
};

ug_soundfont_user::ug_soundfont_user() = default;

ug_soundfont_user::~ug_soundfont_user() {
    CloseSoundFont();
}

void ug_soundfont_user::OpenSoundFont(ug_base& unit) {
    unit_ = &unit;
    table_ = SineCInterpolationTable()->data();
    auto* doc = dynamic_cast<Ctl_Soundfont_base*>(unit.document_module);
    // Without a SoundFont document, link_ stays empty and data_ stays null, so StartZone answers
    // kNoSample and the unit is silent.
    if (doc == nullptr) return;
    doc->LoadNamedFile();
    link_ = doc->link();
    TakeNewestBank();
    auto* master = dynamic_cast<MdAudioMaster*>(unit.engine);
    if (master == nullptr) return;
    app_ = master->application();
    // The document notifies the unit registered for it, voice 0's; that one tells its copies.
    if ((unit.flags & ug_flag::kVoiceCopy) == 0) {
        gui_link_ = std::make_unique<GuiLink>(unit, *doc, *master);
    }
}

void ug_soundfont_user::CloseSoundFont() {
    gui_link_.reset();
    playing_ = false;
    Published<SoundFontData>::Release(held_);
    held_ = nullptr;
    data_ = nullptr;
}

void ug_soundfont_user::TakeNewestBank() {
    playing_ = false;
    Published<SoundFontData>::Release(held_);
    // With no link, or nothing published yet, held_ and data_ become null and the slots resolve
    // against no bank.
    held_ = link_ ? link_->bank.Acquire() : nullptr;
    data_ = held_ ? held_->get() : nullptr;
    slots_.Resolve(data_);
}

int ug_soundfont_user::panel_channel() const {
    return link_ ? link_->panel_channel.load(std::memory_order_relaxed) : 0;
}

void ug_soundfont_user::ApplyStoredSelection() {
    if (!link_) return;
    for (int c = 0; c < SoundFontSlots::kSlotCount; ++c) {
        const int32_t stored = link_->stored[static_cast<size_t>(c)].load(std::memory_order_relaxed);
        // Each stored value packs the bank in bits 8 to 15 and the patch in bits 0 to 7; for
        // example, 0x0219 selects bank 2, patch 25.
        slots_.SelectBank(data_, c, stored >> 8 & 0xFF);
        slots_.SelectPatch(data_, c, stored & 0xFF);
    }
}

void ug_soundfont_user::ShowRomSample(bool rom, bool force) {
    if (!link_) return;
    // exchange hands back the previous flag, so a refresh is requested only when the flag flips,
    // unless force is set.
    const bool was = link_->rom_sample.exchange(rom, std::memory_order_relaxed);
    if (was != rom || force) RequestDocumentRefresh();
}

void ug_soundfont_user::RequestDocumentRefresh() {
    if (app_ != nullptr && unit_ != nullptr && unit_->document_module != nullptr) {
        app_->RequestRefresh(unit_->document_module);
    }
}

ZoneSample::Status ug_soundfont_user::StartZone(const Jzone& zone) {
    playing_ = false;
    if (data_ == nullptr) return ZoneSample::kNoSample;
    sample_ = data_->SampleOf(zone);
    if (sample_.status != ZoneSample::kPlayable) return sample_.status;
    stereo_ = sample_.stereo;
    base_ = data_->samples().data();
    partner_offset_ = sample_.partner_offset;
    position_ = sample_.start;
    // The end checked first is the loop end when it comes before the sample end; Step moves to the
    // sample end once the loop no longer applies.
    effective_end_ = std::min(sample_.loop_end, sample_.end);
    fresh_ = true;
    // Unsigned wrap: the fraction starts at 2^32 minus the increment, so the first Step adds it
    // back to exactly 0 and position stays at start. With increment 0x01000000 the fraction starts
    // at 0xFF000000.
    fraction_ = 0u - increment_;
    playing_ = true;
    return ZoneSample::kPlayable;
}

uint32_t ug_soundfont_user::IncrementFor(double ratio) {
    // 2^24 is one whole sample per step, so the cap is 128 samples per step (2^31), which fits in
    // uint32_t.
    constexpr double kMax = 128.0 * 16777216.0;
    const double inc = ratio * 16777216.0;
    // The negated test catches zero, negative values and NaN, and returns 0, which holds the phase
    // still.
    if (!(inc > 0.0)) return 0;  // NaN too
    // For example, ratio 0.5 gives 8388608, half a sample per output sample.
    return static_cast<uint32_t>(std::min(inc, kMax));
}

void ug_soundfont_user::SetIncrement(uint32_t increment) {
    increment_ = increment;
    // Until the first sample is rendered the phase stays one increment before the start.
    if (fresh_) fraction_ = 0u - increment_;
}

}  // namespace md
