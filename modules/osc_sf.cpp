/*
 * Plays SoundFont zones as a voice. Process watches the gate for edges and calls the renderer held
 * in render_ between them. A rising edge runs StartNote, which finds a zone of the selected bank
 * by key and velocity, sets the zone's reference pitch and rate ratio and picks a Play variant.
 * StopNote runs when a zone ends; it silences the rest of the block and stops both outputs.
 * OnPlugStateChange handles inputs that turn static, and OnUiNotify handles bank changes for the
 * unit and all its voice copies.
 */
#include "modules/osc_sf.h"

#include <algorithm>
#include <cmath>

namespace md {

namespace {

constexpr const char* kFileHint =
    "A Soundfont-2 (*.sf2) file. (Use a 'Audio In' module for wave files, *.wav)";

}  // namespace

std::unique_ptr<ug_base> ug_osc_sf::CreateInstance() const {
    return std::make_unique<ug_osc_sf>();
}

void ug_osc_sf::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(nullptr,    DR_PARAMETER, PT_TEXT,  "Unused",      "",  "sf2", 0x112, kFileHint));
    list.push_back(InterfaceObject::Make(&bank_,     DR_IN,        PT_ENUM,  "Bank",        "0", "1,2,3", 0, kSoundFontBankHint));
    list.push_back(InterfaceObject::Make(&patch_,    DR_IN,        PT_ENUM,  "Patch",       "0", "1,2,3", 0, kSoundFontPatchHint));
    list.push_back(InterfaceObject::Make(&gate_,     DR_IN,        PT_AUDIO, "Gate",        "0", "", 0x1, "Triggers the sample when greater then 0 V "));
    list.push_back(InterfaceObject::Make(&pitch_,    DR_IN,        PT_AUDIO, "Pitch",       "5", "100, 0, 10, 0", 0x1, "1 Volt per Octave, 5V = Middle A"));
    list.push_back(InterfaceObject::Make(&velocity_, DR_IN,        PT_AUDIO, "Velocity",    "8", "100, 0, 10, 0", 0x1, "Chooses between velocity-split samples in soundfont file (if any)"));
    list.push_back(InterfaceObject::Make(&left_,     DR_OUT,       PT_AUDIO, "Left (mono)"));
    list.push_back(InterfaceObject::Make(&right_,    DR_OUT,       PT_AUDIO, "Right"));
    list.push_back(InterfaceObject::Make(nullptr,    DR_PARAMETER, PT_BOOL,  "Ignore Program Change", "1", "", 0, "Prevents this control responding to patch changes from 'Patch Select' module", &ignore_program_change_));
    // clang-format on
}

void ug_osc_sf::Open() {
    ug_base::Open();
    OpenSoundFont(*this);
    // The file and the stored selection are taken first; render_ starts as Silence, so no note
    // plays until a gate rises.
    ApplyStoredSelection();
    SelectDrumBank();
    render_ = &ug_osc_sf::Silence;
    ChooseProcess();
}

void ug_osc_sf::Close() {
    CloseSoundFont();
    ug_base::Close();
}

int ug_osc_sf::KeyOf(float pitch) {
    // 120 keys per unit of pitch, 12 per volt, and the floor of x + 0.5 rounds to the nearest key:
    // 0.5 gives 69, and 0.6 gives floor(81.5) = 81. Not-a-number gives key 0.
    const double key = std::floor((static_cast<double>(pitch) - 0.5) * 120.0 + 69.5);
    return static_cast<int>(std::clamp(std::isnan(key) ? 0.0 : key, 0.0, 127.0));
}

int ug_osc_sf::VelocityOf(float velocity) {
    // The cast truncates: 1.0 gives 127 and 0.5 gives 63. Not-a-number gives 0.
    const double v = static_cast<double>(velocity) * 127.0;
    return static_cast<int>(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 127.0));
}

double ug_osc_sf::ReferencePitch(const ZoneSample& sample, const Jzone& zone) {
    // Semitones from key 69 to the sample's root, less the zone's coarse tune and less its fine
    // tune plus the sample's correction, both in cents.
    const double semitones = sample.root_key - 69 - zone.gen(sf_gen::kCoarseTune) -
                             (zone.gen(sf_gen::kFineTune) + sample.correction) * 0.01;
    // One semitone is 1/120 of a pitch unit: an untuned root key of 60 gives -9 semitones and 0.5
    // - 0.075 = 0.425.
    return 0.5 + semitones * 0.008333334;
}

uint32_t ug_osc_sf::IncrementAt(float pitch) const {
    // Ten octaves per pitch unit: at the reference pitch with equal rates the factor is 1, and 0.1
    // above it the factor doubles.
    return IncrementFor(std::exp2((pitch - reference_pitch_) * 10.0) * rate_ratio_);
}

void ug_osc_sf::ChooseProcess() {
    SetProcess(&ug_osc_sf::Process);
    // Process is the only process function, so the gate is watched in every state; whether the
    // unit counts as static is left to Silence.
    ResetStaticCount();
}

void ug_osc_sf::ChooseRenderer() {
    if (!playing()) {
        render_ = &ug_osc_sf::Silence;
        return;
    }
    // A static pitch needs no per-sample increment; its increment is set at note start and on a
    // pitch change.
    const bool pitch_streams = plug(pn_pitch)->state == ST_RUN;
    if (stereo()) {
        render_ = pitch_streams ? &ug_osc_sf::Play<true, true> : &ug_osc_sf::Play<true, false>;
    } else {
        render_ = pitch_streams ? &ug_osc_sf::Play<false, true> : &ug_osc_sf::Play<false, false>;
    }
}

void ug_osc_sf::Process(int offset, int count) {
    // A static gate has no edges within the block, so the current renderer covers the block whole;
    // a static level is acted on in OnPlugStateChange.
    if (plug(pn_gate)->state != ST_RUN) {
        (this->*render_)(offset, count);
        return;
    }
    // Render between gate edges: a rising edge starts a note there, a falling one lets a
    // loop-until-release sample play out.
    const int end = offset + count;
    int from = offset;
    // Example: a gate rising at index 10 of a block 0..64 renders 0..10 with the old renderer,
    // starts the note at 10 and renders 10..64 after the loop. A falling edge only flips
    // gate_high_, which Play passes on as the release flag.
    for (int i = offset; i < end; ++i) {
        const bool high = gate_[i] > 0.0f;
        if (high == gate_high_) continue;
        // The test skips an empty stretch when an edge falls on the first sample.
        if (i > from) (this->*render_)(from, i - from);
        from = i;
        gate_high_ = high;
        if (high) StartNote(i);
    }
    if (end > from) (this->*render_)(from, end - from);
}

void ug_osc_sf::Silence(int offset, int count) {
    std::fill_n(left_ + offset, count, 0.0f);
    std::fill_n(right_ + offset, count, 0.0f);
    // A watched gate keeps the unit awake; otherwise it sleeps once the silence is out.
    if (plug(pn_gate)->state != ST_RUN) CountStaticSamples(count);
}

template <bool kStereo, bool kPitchStreams>
void ug_osc_sf::Play(int offset, int count) {
    int done = 0;
    if constexpr (kPitchStreams) {
        const float* pitch = pitch_ + offset;
        // The fourth argument is true once the gate is low; with a streaming pitch the increment
        // is recomputed from each sample's pitch.
        done = Render<kStereo>(left_ + offset, right_ + offset, count, !gate_high_, [this, pitch](int i) {
            SetIncrement(IncrementAt(pitch[i]));
            return 1.0f;
        });
    } else {
        done = Render<kStereo>(left_ + offset, right_ + offset, count, !gate_high_,
                               [](int) { return 1.0f; });
    }
    // Fewer samples than asked means the zone ended inside the stretch; StopNote silences from
    // there.
    if (done < count) StopNote(offset + done);
}

void ug_osc_sf::StartNote(int offset) {
    const int key = KeyOf(pitch_[offset]);
    const int velocity = VelocityOf(velocity_[offset]);
    const bool was_playing = playing();
    // With no bank loaded no zone is sought, and the status is kNoSample.
    zone_ = bank() ? slots().FindZone(*bank(), 0, key, velocity) : nullptr;
    const ZoneSample::Status status = zone_ ? StartZone(*zone_) : ZoneSample::kNoSample;
    ShowRomSample(status == ZoneSample::kRom);
    // Any status but playable leaves silence; a sounding note is stopped first, so both outputs
    // get ST_STOP.
    if (status != ZoneSample::kPlayable) {
        if (was_playing) StopNote(offset);
        render_ = &ug_osc_sf::Silence;
        return;
    }
    reference_pitch_ = ReferencePitch(zone_sample(), *zone_);
    rate_ratio_ = static_cast<double>(zone_sample().sample_rate) / sample_rate();
    SetIncrement(IncrementAt(pitch_[offset]));
    ChooseRenderer();
    // Only a change from silence to playing announces ST_RUN; a retrigger keeps the outputs
    // running.
    if (!was_playing) {
        const uint32_t t = TimeAtOffset(offset);
        plug(pn_left_out)->TransmitState(t, ST_RUN);
        plug(pn_right_out)->TransmitState(t, ST_RUN);
    }
}

void ug_osc_sf::StopNote(int offset) {
    EndZone();
    const uint32_t t = TimeAtOffset(offset);
    plug(pn_left_out)->TransmitState(t, ST_STOP);
    plug(pn_right_out)->TransmitState(t, ST_STOP);
    render_ = &ug_osc_sf::Silence;
    // The rest of the block is silent; the process function goes on from the next sample.
    const int end = block();
    std::fill(left_ + offset, left_ + end, 0.0f);
    std::fill(right_ + offset, right_ + end, 0.0f);
    // Silence then counts static samples from this point.
    ResetStaticCount();
}

void ug_osc_sf::OnPlugStateChange(uint32_t, UConnection* connection, StreamState state) {
    const int at = BufferOffset();
    ChooseProcess();
    const UPlug* to = connection->to;
    if (to == plug(pn_gate)) {
        if (state != ST_RUN) {
            // A gate that turns static is read once at the current index; a high level starts a
            // note there.
            gate_high_ = gate_[at] > 0.0f;
            if (gate_high_) StartNote(at);
        }
    } else if (to == plug(pn_pitch)) {
        if (playing()) {
            // The new pitch takes effect at once, and the renderer switches between the
            // streaming-pitch and static-pitch variants.
            SetIncrement(IncrementAt(pitch_[at]));
            ChooseRenderer();
        }
    } else if (to == plug(pn_bank) || to == plug(pn_patch)) {
        if (to == plug(pn_bank)) {
            // Bank and Patch choose slot 0's selection; a new bank also asks for a document
            // refresh.
            slots().SelectBank(bank(), 0, bank_);
            RequestDocumentRefresh();
        } else {
            slots().SelectPatch(bank(), 0, patch_);
        }
        // A sounding note restarts with the new selection.
        if (playing()) StartNote(at);
    }
}

void ug_osc_sf::OnUiNotify(int kind, int value) {
    ug_base::OnUiNotify(kind, value);
    // Other kinds get only the base handling.
    if (kind != kNewBank && kind != kStoredSelection) return;
    // Voice 0 hears the document; its copies follow at once, so that no unit keeps reading a
    // bank the document may free after this block.
    for (ug_base* u = this; u != nullptr; u = u->next_clone) {
        auto& unit = static_cast<ug_osc_sf&>(*u);
        if (kind == kNewBank) {
            // The note stops before the old bank is given up for the newest one.
            if (unit.playing()) unit.StopNote(unit.BufferOffset());
            unit.TakeNewestBank();
            unit.SelectDrumBank();
        } else {
            unit.ApplyStoredSelection();
        }
        unit.ChooseProcess();
        if ((flags & ug_flag::kVoiceCopy) != 0) break;  // a copy told directly acts alone
    }
    // One refresh serves the unit and all its copies.
    if (kind == kNewBank) RequestDocumentRefresh();
}

}  // namespace md
