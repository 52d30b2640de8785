// Units for polyphony tests: a note source that logs what its voices are told, a shared
// sink whose input is linear (voices may be summed before it), and a unit that keeps the
// events posted to it. Registered under ids no built-in type uses.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ug_notesource.h"
#include "engine/voice_list.h"
#include "engine_test_types.h"

namespace md::test {

inline constexpr const char* kTestVoiceSource = "Test Voice Source";  // module flags 0x60
inline constexpr const char* kTestMixer = "Test Mixer";

// A note source whose copies append every voice event to one log (voice 0's). "Key" carries
// key / 120 of the note it plays, as a constant.
class VoiceSource : public ug_notesource {
public:
    enum { pn_key = pn_notesource_plug_count };

    struct Entry {
        int voice;
        int32_t type;  // voice_event kinds, or kProgram
        uint32_t time;
        int channel;
        int value;  // key, bend, pressure or program
        int velocity;
    };
    static constexpr int32_t kProgram = 100;       // the note source's program hook
    static constexpr int32_t kScopeProgram = 101;  // UET_PROG_CHANGE posted to the unit

    float* key_out = nullptr;
    float level = 0.0f;
    std::vector<Entry> own_log;
    std::vector<Entry>* log = &own_log;

    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<VoiceSource>();
    }
    std::unique_ptr<ug_base> Clone() override {
        std::unique_ptr<ug_base> copy = ug_notesource::Clone();
        static_cast<VoiceSource&>(*copy).log = log;
        return copy;
    }
    void ListInterface(InterfaceList& list) override {
        ug_notesource::ListInterface(list);
        list.push_back(InterfaceObject::Make(&key_out, DR_OUT, PT_AUDIO, "Key"));
    }
    void Open() override {
        ug_notesource::Open();
        Announce(position);
    }
    void Announce(uint32_t time) {
        SetProcess(&VoiceSource::Fill);
        ResetStaticCount();
        plug(pn_key)->TransmitState(time, ST_STATIC);
    }
    void Fill(int offset, int count) {
        for (int i = offset; i < offset + count; ++i) key_out[i] = level;
        CountStaticSamples(count);
    }

    // The entries of one type in time order (each copy logs as it processes its share of a
    // slice, so the log itself is in processing order).
    void HandleEvent(UEvent* e) override {
        if (e->type == UET_PROG_CHANGE) {
            log->push_back({handle, kScopeProgram, e->time, 0, e->value, 0});
            return;
        }
        ug_notesource::HandleEvent(e);
    }

    std::vector<Entry> Of(int32_t type) const {
        std::vector<Entry> out;
        for (const Entry& e : *log) {
            if (e.type == type) out.push_back(e);
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const Entry& a, const Entry& b) { return a.time < b.time; });
        return out;
    }

protected:
    void OnNoteOn(uint32_t time, int channel, int key, int velocity) override {
        log->push_back({handle, voice_event::kNoteOn, time, channel, key, velocity});
        level = static_cast<float>(key) / 120.0f;
        Announce(time);
    }
    void OnNoteOff(uint32_t time, int velocity) override {
        log->push_back({handle, voice_event::kNoteOff, time, note_channel(), note_key(), velocity});
    }
    void OnNoteKill(uint32_t time) override {
        log->push_back({handle, voice_event::kNoteKill, time, note_channel(), note_key(), 0});
        ug_notesource::OnNoteKill(time);
    }
    void OnBend(uint32_t time, float bend) override {
        log->push_back({handle, voice_event::kBend, time, note_channel(),
                        static_cast<int>(bend * 8192.0f), 0});
    }
    void OnPressure(uint32_t time, float pressure) override {
        log->push_back({handle, voice_event::kPressure, time, note_channel(),
                        static_cast<int>(pressure * 127.0f + 0.5f), 0});
    }
    void OnProgramChange(int channel, int program) override {
        log->push_back({handle, kProgram, position, channel, program, 0});
    }
};

// A gain whose "Signal In" is linear (descriptor flag 0x200): voices are summed before it,
// so it stays shared.
class Mixer : public Gain {
public:
    std::unique_ptr<ug_base> CreateInstance() const override { return std::make_unique<Mixer>(); }
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(&in, DR_IN, PT_AUDIO, "Signal In", "0", "",
                                             plug_flag::kNoAudioDefault));
        list.push_back(InterfaceObject::Make(&gain, DR_IN, PT_FLOAT, "Gain", "1"));
        list.push_back(InterfaceObject::Make(&out, DR_OUT, PT_AUDIO, "Signal Out"));
    }
};

// Keeps the events posted to it (it is never processed).
class EventKeeper : public ug_base {
public:
    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<EventKeeper>();
    }
};

// MIDI words as the engine carries them: status | data1 << 8 | data2 << 16.
namespace midi {
inline uint32_t Message(int status, int channel, int d1, int d2 = 0) {
    return static_cast<uint32_t>(status | channel) | static_cast<uint32_t>(d1) << 8 |
           static_cast<uint32_t>(d2) << 16;
}
inline uint32_t NoteOn(int channel, int key, int velocity = 100) {
    return Message(0x90, channel, key, velocity);
}
inline uint32_t NoteOff(int channel, int key, int velocity = 0) {
    return Message(0x80, channel, key, velocity);
}
inline uint32_t Controller(int channel, int number, int value) {
    return Message(0xB0, channel, number, value);
}
inline uint32_t Program(int channel, int program) {
    return Message(0xC0, channel, program);
}
inline uint32_t Pressure(int channel, int value) {
    return Message(0xD0, channel, value);
}
// `bend` is the signed 14-bit value (-8192 .. 8191).
inline uint32_t Bend(int channel, int bend) {
    const int raw = bend + 8192;
    return Message(0xE0, channel, raw & 0x7F, raw >> 7);
}
}  // namespace midi

inline void RegisterPolyTestTypes() {
    RegisterEngineTestTypes();
    if (Registry().FindModule(kTestVoiceSource) != nullptr) return;
    RegisterTestType<VoiceSource>(kTestVoiceSource,
                                  module_flag::kNoteSource | module_flag::kPolyController);
    RegisterTestType<Mixer>(kTestMixer, 0);
}

}  // namespace md::test
