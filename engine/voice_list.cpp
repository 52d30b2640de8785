#include "engine/voice_list.h"

#include <algorithm>

#include "engine/ug_base.h"
#include "engine/ug_container.h"

namespace md {

namespace {

constexpr int kReleaseVelocity = 64;

// A sample time as stored in a release time: 0 and kHeld mean "no release", so a real time
// that happens to equal one of them moves by one sample.
int32_t StoredTime(uint32_t t) {
    const auto v = static_cast<int32_t>(t);
    if (v == 0) return -1;
    if (v == Voice::kHeld) return Voice::kHeld - 1;
    return v;
}

bool PerVoiceUnit(const ug_base& unit) {
    return (unit.flags & ug_flag::kPolyCloned) && !(unit.flags & ug_flag::kNoteSource);
}

}  // namespace

Voice::Voice(int number) : number_(number) {}

Voice::~Voice() {
    // Last added first, the reverse of construction. Each unit drops its connections as
    // it goes, so the order is not needed for safety.
    while (!modules_.empty()) modules_.pop_back();
}

ug_base* Voice::Add(std::unique_ptr<ug_base> unit) {
    modules_.push_back(std::move(unit));
    return modules_.back().get();
}

std::unique_ptr<ug_base> Voice::Take(const ug_base* unit) {
    const auto it = std::find_if(modules_.begin(), modules_.end(),
                                 [unit](const std::unique_ptr<ug_base>& m) { return m.get() == unit; });
    if (it == modules_.end()) return nullptr;
    std::unique_ptr<ug_base> taken = std::move(*it);
    modules_.erase(it);
    return taken;
}

void Voice::SortByOrder() {
    std::vector<std::unique_ptr<ug_base>> sorted;
    sorted.reserve(modules_.size());
    for (auto& unit : modules_) {
        const int order = unit->sort_order;
        auto at = std::find_if(sorted.begin(), sorted.end(),
                               [order](const auto& u) { return u->sort_order >= order; });
        sorted.insert(at, std::move(unit));
    }
    modules_ = std::move(sorted);
}

void Voice::Post(uint32_t time, int32_t type, int32_t a, int32_t b, int32_t value) const {
    if (!note_source_) return;
    // The second field of the event record is a pointer; voice events carry a number in it.
    void* b_field = reinterpret_cast<void*>(static_cast<intptr_t>(b));
    note_source_->AddEvent(UEvent(time, type, a, b_field, value), true);
}

void Voice::Start(uint32_t time, int channel_, int key_, int velocity) {
    channel = static_cast<int16_t>(channel_);
    key = static_cast<int16_t>(key_);
    note_on_time = static_cast<int32_t>(time);
    release_time = kHeld;
    killed = false;
    sustained = false;
    played = true;
    if (suspended) ResumeVoice();
    Post(time, voice_event::kNoteOn, channel, velocity, key);
}

void Voice::Release(uint32_t time, int velocity) {
    release_time = StoredTime(time);
    sustained = false;
    Post(time, voice_event::kNoteOff, channel, velocity, key);
}

void Voice::Kill(uint32_t time) {
    killed = true;
    release_time = StoredTime(time);
    Post(time, voice_event::kNoteKill, channel, kReleaseVelocity, key);
}

void Voice::Free(uint32_t time) {
    if (!IsHeld()) return;
    release_time = StoredTime(time);
    sustained = false;
}

void Voice::SuspendVoice() {
    if (IsHeld() || suspended) return;
    for (const auto& unit : modules_) {
        if (PerVoiceUnit(*unit)) unit->Suspend();
    }
    suspended = true;
    release_time = 0;
}

void Voice::ResumeVoice() {
    for (const auto& unit : modules_) {
        if (PerVoiceUnit(*unit)) unit->Resume();
    }
    suspended = false;
}

uint32_t Voice::ReleaseAge(uint32_t now) const {
    if (release_time == 0) return UINT32_MAX;
    return now - static_cast<uint32_t>(release_time);
}

VoiceList::VoiceList() {
    voices_.push_back(std::make_unique<Voice>(0));
}

VoiceList::~VoiceList() {
    DestroyVoices();
}

Voice& VoiceList::AddVoice() {
    voices_.push_back(std::make_unique<Voice>(voice_count()));
    return *voices_.back();
}

void VoiceList::DestroyVoices() {
    while (!voices_.empty()) voices_.pop_back();
}

int VoiceList::NoteOn(uint32_t t, int channel, int key, int velocity, int forced) {
    int chosen = forced;
    if (forced < 0) {
        chosen = AllocateVoice(t, channel, key);
    } else if (forced >= voice_count()) {
        chosen = 0;
    }
    voice(chosen).Start(t, channel, key, velocity);
    return chosen;
}

int VoiceList::AllocateVoice(uint32_t t, int channel, int key) {
    // Voice 0 takes the first note. (Whether it has played is kept apart from its key, so
    // that a note on key 0 is not taken for "never used" and stolen by the next note.)
    if (!voice(0).played) return 0;

    int oldest_on = -1;
    uint32_t oldest_on_age = 0;
    int oldest_released = -1;
    uint32_t oldest_release_age = 0;
    // Strict comparisons while scanning down: on a tie the higher voice, met first, wins.
    for (int i = voice_count() - 1; i >= 0; --i) {
        Voice& v = voice(i);
        // The same key again while its voice is still in its release phase: cut that voice
        // short. Suspended and unused voices have nothing left to cut.
        if (v.played && !v.suspended && !v.IsHeld() && !v.killed && v.channel == channel &&
            v.key == key) {
            v.Kill(t);
        }
        const uint32_t on_age = v.NoteOnAge(t);
        if (oldest_on < 0 || on_age > oldest_on_age) {
            oldest_on = i;
            oldest_on_age = on_age;
        }
        if (!v.IsHeld()) {
            const uint32_t release_age = v.ReleaseAge(t);
            if (oldest_released < 0 || release_age > oldest_release_age) {
                oldest_released = i;
                oldest_release_age = release_age;
            }
        }
    }
    // All voices of a polyphonic container exist from engine start, so no voice is ever
    // created here (that would allocate on the audio thread): a free voice is one that is
    // released, suspended or has never played.
    return oldest_released >= 0 ? oldest_released : oldest_on;
}

void VoiceList::NoteOff(uint32_t t, int channel, int key, int velocity) {
    if (key < 0) {
        for (const auto& v : voices_) {
            if (v->IsHeld() && (channel < 0 || v->channel == channel)) v->Release(t, velocity);
        }
        return;
    }
    for (int i = voice_count() - 1; i >= 0; --i) {
        Voice& v = voice(i);
        if (v.IsHeld() && !v.sustained && v.channel == channel && v.key == key) {
            v.Release(t, velocity);
            return;
        }
    }
}

void VoiceList::Hold(uint32_t, int channel, int key) {
    for (int i = voice_count() - 1; i >= 0; --i) {
        Voice& v = voice(i);
        if (v.IsHeld() && !v.sustained && v.channel == channel && v.key == key) {
            v.sustained = true;
            return;
        }
    }
}

void VoiceList::ReleaseSustained(uint32_t t, int channel) {
    for (const auto& v : voices_) {
        if (v->sustained && v->channel == channel) v->Release(t, kReleaseVelocity);
    }
}

void VoiceList::PostToChannel(uint32_t t, int channel, int32_t type, int32_t value) {
    for (const auto& v : voices_) {
        if (v->played && !v->suspended && v->channel == channel) {
            v->Post(t, type, channel, 0, value);
        }
    }
}

void VoiceList::ProgramChangeToScope(uint32_t t, const ug_base* scope, int program) {
    for (const auto& v : voices_) {
        for (const auto& unit : v->modules()) {
            if (unit->program_scope && unit->program_scope == scope) {
                unit->PostProgramChange(t, program);
            }
        }
    }
}

}  // namespace md
