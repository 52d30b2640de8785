#include "modules/sample_player2.h"

#include <algorithm>
#include <cmath>

#include "engine/voice_list.h"

namespace md {

namespace {

// A killed note falls to 0 with this release parameter: 2^(-9200 / 1200) s, about 4.9 ms.
constexpr float kKillRelease = -1.0f;

}  // namespace

double ug_sample_player2::RampSamples(float parameter, float sample_rate) {
    const double seconds = std::exp2((static_cast<double>(parameter) * 1200.0 - 8000.0) / 1200.0);
    return std::max(1.0, seconds * sample_rate);
}

std::unique_ptr<ug_base> ug_sample_player2::CreateInstance() const {
    return std::make_unique<ug_sample_player2>();
}

void ug_sample_player2::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(nullptr,      DR_IN,  PT_MIDI,  "MIDI In",   "0"));
    list.push_back(InterfaceObject::Make(&left_,       DR_OUT, PT_AUDIO, "Left Out"));
    list.push_back(InterfaceObject::Make(&right_,      DR_OUT, PT_AUDIO, "Right Out"));
    list.push_back(InterfaceObject::Make(&bank_plug_,  DR_IN,  PT_ENUM,  "Bank",  "0", "1,2,3", 0, kSoundFontBankHint));
    list.push_back(InterfaceObject::Make(&patch_plug_, DR_IN,  PT_ENUM,  "Patch", "0", "1,2,3", 0, kSoundFontPatchHint));
    // clang-format on
}

void ug_sample_player2::Open() {
    ug_notesource::Open();
    stage_ = kIdle;
    level_ = 0.0f;
    OpenSoundFont(*this);
    ApplyStoredSelection();
    SelectDrumBank();
    SetProcess(&ug_sample_player2::Zeros);
    ResetStaticCount();
}

void ug_sample_player2::Close() {
    CloseSoundFont();
    ug_notesource::Close();
}

// ---- selection ----------------------------------------------------------------------------

template <class Change>
void ug_sample_player2::ForEveryVoice(Change&& change) {
    for (ug_base* u = this; u != nullptr; u = u->next_clone) {
        change(static_cast<ug_sample_player2&>(*u));
    }
    ShowRomSample(false, true);
}

void ug_sample_player2::OnBankSelect(int channel, int bank_number) {
    // Bank select reaches voice 0's copy only; every voice keeps its own slots.
    ForEveryVoice([&](ug_sample_player2& v) { v.slots().SelectBank(v.bank(), channel, bank_number); });
}

void ug_sample_player2::OnProgramChange(int channel, int program) {
    // Every copy hears a program change itself.
    slots().SelectPatch(bank(), channel, program);
    if (!IsVoiceCopy()) ShowRomSample(false, true);
}

void ug_sample_player2::OnPlugStateChange(uint32_t, UConnection* connection, StreamState) {
    // The inputs act for the channel the panel chose; voice 0 tells its copies.
    if (IsVoiceCopy()) return;
    if (connection->to == plug(pn_bank)) {
        const int channel = panel_channel();
        ForEveryVoice([this, channel](ug_sample_player2& v) {
            v.slots().SelectBank(v.bank(), channel, bank_plug_);
        });
    } else if (connection->to == plug(pn_patch)) {
        const int channel = panel_channel();
        ForEveryVoice([this, channel](ug_sample_player2& v) {
            v.slots().SelectPatch(v.bank(), channel, patch_plug_);
        });
    }
}

void ug_sample_player2::OnUiNotify(int kind, int value) {
    ug_notesource::OnUiNotify(kind, value);
    if (kind == kStoredSelection) {
        ForEveryVoice([](ug_sample_player2& v) { v.ApplyStoredSelection(); });
    } else if (kind == kNewBank) {
        // Every voice lets go of the old bank now, in this block, so that the document may free
        // it once the block is done.
        ForEveryVoice([](ug_sample_player2& v) {
            v.pending_ = false;
            if (v.stage_ != kIdle) v.EndVoice();
            v.TakeNewestBank();
            v.SelectDrumBank();
        });
    }
}

// ---- notes --------------------------------------------------------------------------------

void ug_sample_player2::OnNoteOn(uint32_t time, int channel, int key, int velocity) {
    Wake();
    if (stage_ != kIdle && playing()) {
        // A voice taken over while it sounds fades its note out first.
        pending_ = true;
        pending_channel_ = channel;
        pending_key_ = key;
        pending_velocity_ = velocity;
        OnNoteKill(time);
        return;
    }
    StartNote(time, channel, key, velocity);
}

void ug_sample_player2::StartNote(uint32_t time, int channel, int key, int velocity) {
    pending_ = false;
    key_ = key;
    channel_of_note_ = channel;
    bend_ = channel_state(channel).bend;
    stage_ = kIdle;
    level_ = 0.0f;
    zone_ = bank() ? slots().FindZone(*bank(), channel, key, velocity) : nullptr;
    const ZoneSample::Status status = zone_ ? StartZone(*zone_) : ZoneSample::kNoSample;
    if (status == ZoneSample::kRom) ShowRomSample(true);
    if (status != ZoneSample::kPlayable) {
        SetProcess(&ug_sample_player2::Zeros);
        ResetStaticCount();
        return;
    }
    ShowRomSample(false);
    attack_ = TimeParameter(zone_->gen(sf_gen::kAttackVolEnv));
    decay_ = TimeParameter(zone_->gen(sf_gen::kDecayVolEnv));
    // Attenuations past 1000 cB would give a negative level: they hold at silence.
    sustain_ = std::max(0.0f, 10.0f - static_cast<float>(zone_->gen(sf_gen::kSustainVolEnv)) * 0.01f);
    release_ = TimeParameter(zone_->gen(sf_gen::kReleaseVolEnv));
    plug(pn_left_out)->TransmitState(time, ST_RUN);
    plug(pn_right_out)->TransmitState(time, ST_RUN);
    ComputeIncrement();
    if (stereo()) {
        SetProcess(&ug_sample_player2::Play<true>);
    } else {
        SetProcess(&ug_sample_player2::Play<false>);
    }
    stage_time_ = NotBefore(time);
    NextStage();
}

uint32_t ug_sample_player2::NotBefore(uint32_t time) const {
    return Ahead(time, position) < 0 ? position : time;
}

void ug_sample_player2::ComputeIncrement() {
    const ZoneSample& s = zone_sample();
    const double semitones = static_cast<double>(bend_) * channel_state(channel_of_note_).bend_range +
                             (key_ - s.root_key) + zone_->gen(sf_gen::kCoarseTune) +
                             (zone_->gen(sf_gen::kFineTune) + s.correction) * 0.01;
    SetIncrement(IncrementFor(std::exp2(semitones / 12.0) * s.sample_rate / sample_rate()));
}

void ug_sample_player2::OnNoteOff(uint32_t time, int) {
    Wake();
    pending_ = false;  // a note shorter than the fade it waited for
    if (stage_ == kAttack || stage_ == kDecay || stage_ == kSustain) {
        stage_time_ = NotBefore(time);
        NextStage(true);
    }
}

void ug_sample_player2::OnNoteKill(uint32_t time) {
    Wake();
    ug_notesource::OnNoteKill(time);
    if (stage_ == kIdle) return;
    const float stored = release_;
    release_ = kKillRelease;
    stage_time_ = NotBefore(time);
    NextStage(true);
    release_ = stored;
}

void ug_sample_player2::OnBend(uint32_t, float bend) {
    bend_ = bend;
    if (playing() && zone_ != nullptr) ComputeIncrement();
}

// ---- envelope ------------------------------------------------------------------------------

void ug_sample_player2::Ramp(float target, float parameter) {
    const double d = RampSamples(parameter, sample_rate());
    step_ = static_cast<float>((target - level_) / d);
    stage_end_ = stage_time_ + static_cast<uint32_t>(d);
    has_end_ = true;
}

void ug_sample_player2::NextStage(bool release) {
    has_end_ = false;
    if (release) {
        stage_ = kRelease;
        Ramp(0.0f, release_);
        return;
    }
    switch (stage_) {
        case kIdle:
            stage_ = kAttack;
            level_ = 0.0f;
            Ramp(1.0f, attack_);
            break;
        case kAttack:
            stage_ = kDecay;
            Ramp(sustain_ * 0.1f, decay_);
            break;
        case kDecay:
            stage_ = kSustain;
            step_ = 0.0f;
            level_ = sustain_ * 0.1f;
            if (sustain_ <= 0.0f) EndVoice();
            break;
        case kRelease:
            stage_ = kIdle;
            level_ = 0.0f;
            EndVoice();
            break;
        case kSustain:
            break;
    }
}

void ug_sample_player2::EndVoice() {
    stage_ = kIdle;
    step_ = 0.0f;
    level_ = 0.0f;
    has_end_ = false;
    EndZone();
    zone_ = nullptr;
    if (pending_) {
        StartNote(stage_time_, pending_channel_, pending_key_, pending_velocity_);
        return;
    }
    if (VoiceList* list = voices(); list != nullptr && handle >= 0 && handle < list->voice_count()) {
        list->voice(handle).Free(stage_time_);
    }
    SetProcess(&ug_sample_player2::Ending);
}

// ---- processing ----------------------------------------------------------------------------

void ug_sample_player2::Zeros(int offset, int count) {
    std::fill_n(left_ + offset, count, 0.0f);
    std::fill_n(right_ + offset, count, 0.0f);
    CountStaticSamples(count);
}

void ug_sample_player2::Ending(int offset, int count) {
    std::fill_n(left_ + offset, count, 0.0f);
    std::fill_n(right_ + offset, count, 0.0f);
    const uint32_t t = TimeAtOffset(offset + count);
    plug(pn_left_out)->TransmitState(t, ST_STOP);
    plug(pn_right_out)->TransmitState(t, ST_STOP);
    SetProcess(&ug_sample_player2::Zeros);
    ResetStaticCount();
}

template <bool kStereo>
void ug_sample_player2::Play(int offset, int count) {
    const int end = offset + count;
    int i = offset;
    while (i < end) {
        const uint32_t now = TimeAtOffset(i);
        int n = end - i;
        // Signed: a stage end already behind (a stage begun at an event time behind this
        // unit's clock) ends the stage here, where an unsigned distance would wrap and let it
        // run on for good.
        if (has_end_) n = std::clamp(Ahead(stage_end_, now), 0, n);
        if (n > 0) {
            const int done = Render<kStereo>(left_ + i, right_ + i, n, stage_ == kRelease, [this](int) {
                level_ += step_;
                return level_;
            });
            i += done;
            if (done < n) {
                // The sample played out: the voice ends here.
                stage_time_ = TimeAtOffset(i);
                pending_ = false;
                EndVoice();
                break;
            }
        }
        if (has_end_ && Ahead(stage_end_, TimeAtOffset(i)) <= 0) {
            stage_time_ = TimeAtOffset(i);
            NextStage();
            // Ended, or a note that waited for this one took over with its own renderer.
            if (GetProcess() != static_cast<ProcessFn>(&ug_sample_player2::Play<kStereo>)) break;
        }
    }
    // Whatever now plays (the ending, or a note that waited for this one) takes the rest.
    if (i < end) RunProcess(i, end - i);
}

}  // namespace md
