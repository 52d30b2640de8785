// Small units for driving the unit-generator machinery in tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine_core.h"
#include "engine/ug_base.h"
#include "platform/denormals.h"

namespace md::test {

// A source with one audio output holding a settable level.
class LevelSource : public ug_base {
public:
    enum { out_signal };
    float* out = nullptr;
    float level = 0.0f;

    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<LevelSource>();
    }
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(&out, DR_OUT, PT_AUDIO, "Signal Out"));
    }
    void Open() override {
        ug_base::Open();
        Announce();
    }
    // Starts a sub-block of the current level and tells the receivers it changed.
    void Announce() {
        SetProcess(&LevelSource::FillConstant);
        ResetStaticCount();
        plug(out_signal)->TransmitState(position, ST_STATIC);
    }
    void FillConstant(int offset, int count) {
        for (int i = 0; i < count; ++i) out[offset + i] = level;
        CountStaticSamples(count);
    }
};

// A gain stage following the usual state protocol: full rate while its input runs,
// otherwise one sub-block of constant output and then sleep.
class Gain : public ug_base {
public:
    enum { in_signal, in_gain, out_signal };
    float* in = nullptr;
    float gain = 1.0f;
    float* out = nullptr;
    int constant_samples = 0;
    int running_samples = 0;

    std::unique_ptr<ug_base> CreateInstance() const override { return std::make_unique<Gain>(); }
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(&in, DR_IN, PT_AUDIO, "Signal In", "0"));
        list.push_back(InterfaceObject::Make(&gain, DR_IN, PT_FLOAT, "Gain", "1"));
        list.push_back(InterfaceObject::Make(&out, DR_OUT, PT_AUDIO, "Signal Out"));
    }
    void Open() override {
        ug_base::Open();
        Choose(position);
    }
    void OnPlugStateChange(uint32_t time, UConnection*, StreamState) override { Choose(time); }
    void Choose(uint32_t time) {
        const StreamState s = plug(in_signal)->state;
        if (s == ST_RUN) {
            SetProcess(&Gain::Running);
        } else {
            SetProcess(&Gain::Constant);
            ResetStaticCount();
        }
        plug(out_signal)->TransmitState(time, s);
    }
    void Running(int offset, int count) {
        for (int i = offset; i < offset + count; ++i) out[i] = in[i] * gain;
        running_samples += count;
    }
    void Constant(int offset, int count) {
        const float v = in[offset] * gain;
        for (int i = offset; i < offset + count; ++i) out[i] = v;
        constant_samples += count;
        CountStaticSamples(count);
    }
};

// Records what happens to it: process calls, handled events and state changes.
class Recorder : public ug_base {
public:
    enum { in_a, in_b, out_value };
    float a = 0.0f;
    float b = 0.0f;
    float value = 0.0f;

    struct Entry {
        std::string what;  // "process", "event", "state"
        uint32_t time;     // position at the call
        int count;         // samples (process), event type/a, or plug index (state)
        float a, b;        // input values seen at the call
    };
    std::vector<Entry> log;

    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<Recorder>();
    }
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(&a, DR_IN, PT_FLOAT, "A"));
        list.push_back(InterfaceObject::Make(&b, DR_IN, PT_FLOAT, "B"));
        list.push_back(InterfaceObject::Make(&value, DR_OUT, PT_FLOAT, "Value"));
    }
    void Open() override {
        ug_base::Open();
        SetProcess(&Recorder::Record);
    }
    void Record(int, int count) { log.push_back({"process", position, count, a, b}); }
    void HandleEvent(UEvent* e) override {
        if (e->type >= 100) {
            log.push_back({"event", position, e->a, a, b});
            return;
        }
        ug_base::HandleEvent(e);
    }
    void OnPlugStateChange(uint32_t time, UConnection* c, StreamState) override {
        log.push_back({"state", time, c->to->Index(), a, b});
    }
    void Tick() { log.push_back({"callback", position, 0, a, b}); }

    std::vector<Entry> Only(const std::string& what) const {
        std::vector<Entry> out;
        for (const auto& e : log) {
            if (e.what == what) out.push_back(e);
        }
        return out;
    }
};

// A running source: "Signal Out" carries slope x (sample time) until "Stop At" (when above
// 0), then holds its last value as a constant.
class Ramp : public ug_base {
public:
    enum { out_signal, in_slope, in_stop_at };
    float* out = nullptr;
    float slope = 0.001f;
    int16_t stop_at = 0;
    float held = 0.0f;

    std::unique_ptr<ug_base> CreateInstance() const override { return std::make_unique<Ramp>(); }
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(&out, DR_OUT, PT_AUDIO, "Signal Out"));
        list.push_back(InterfaceObject::Make(&slope, DR_IN, PT_FLOAT, "Slope", "0.001"));
        list.push_back(InterfaceObject::Make(&stop_at, DR_IN, PT_ENUM, "Stop At", "0"));
    }
    void Open() override {
        ug_base::Open();
        SetProcess(&Ramp::Running);
        plug(out_signal)->TransmitState(position, ST_RUN);
        if (stop_at > 0) RunAt(static_cast<uint32_t>(stop_at), &Ramp::Stop);
    }
    void Running(int offset, int count) {
        for (int i = 0; i < count; ++i) {
            out[offset + i] = slope * static_cast<float>(position + static_cast<uint32_t>(i));
        }
    }
    void Stop() {
        held = slope * static_cast<float>(position);
        SetProcess(&Ramp::Hold);
        ResetStaticCount();
        plug(out_signal)->TransmitState(position, ST_STATIC);
    }
    void Hold(int offset, int count) {
        for (int i = offset; i < offset + count; ++i) out[i] = held;
        CountStaticSamples(count);
    }
};

// Receives MIDI through its "Channel" filter and keeps every message with its time.
class MidiSink : public ug_base {
public:
    enum { in_midi, in_channel };
    int16_t channel = -1;
    struct Received {
        uint32_t time;
        uint32_t message;
    };
    std::vector<Received> received;

    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<MidiSink>();
    }
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_MIDI, "MIDI In"));
        list.push_back(InterfaceObject::Make(&channel, DR_IN, PT_ENUM, "Channel", "-1",
                                             "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"));
    }
    void Open() override {
        ug_base::Open();
        plug(in_midi)->midi_channel = &channel;
        SetProcess(&ug_base::SleepProcess);
    }
    void HandleEvent(UEvent* e) override {
        if (e->type == UET_MIDI) {
            received.push_back({e->time, static_cast<uint32_t>(e->value)});
            return;
        }
        ug_base::HandleEvent(e);
    }
};

// A MIDI output the test sends from.
class MidiSource : public ug_base {
public:
    enum { out_midi };
    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<MidiSource>();
    }
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI, "MIDI Out"));
    }
    void Open() override {
        ug_base::Open();
        SetProcess(&ug_base::SleepProcess);
    }
};

// One input of every value type, to see what document values arrive as.
class Settings : public ug_base {
public:
    enum { in_audio, in_float, in_choice, in_flag, in_name, in_double, param_mode };
    float* audio = nullptr;
    float level = 0.0f;
    int16_t choice = 0;
    bool flag = false;
    int16_t mode = 0;

    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<Settings>();
    }
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(&audio, DR_IN, PT_AUDIO, "Audio", "0"));
        list.push_back(InterfaceObject::Make(&level, DR_IN, PT_FLOAT, "Float", "0"));
        list.push_back(InterfaceObject::Make(&choice, DR_IN, PT_ENUM, "Choice", "0", "A,B,C,D"));
        list.push_back(InterfaceObject::Make(&flag, DR_IN, PT_BOOL, "Flag", "0"));
        list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_TEXT, "Name"));
        list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_DOUBLE, "Double", "0"));
        list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Mode", "0", "X,Y,Z",
                                             0, "", &mode));
    }
};

// Runs every sample and throws from its process function while `armed` is set: a unit whose
// failure must not leave the plug-in stuck.
class Thrower : public ug_base {
public:
    enum { out_signal };
    static inline std::atomic<bool> armed{false};
    float* out = nullptr;

    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<Thrower>();
    }
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(&out, DR_OUT, PT_AUDIO, "Signal Out"));
    }
    void Open() override {
        ug_base::Open();
        SetProcess(&Thrower::Run);
        plug(out_signal)->TransmitState(position, ST_RUN);
    }
    void Run(int offset, int count) {
        if (armed.load()) throw std::runtime_error("a unit failed");
        std::fill(out + offset, out + offset + count, 0.0f);
    }
};

// Records whether its process function ran with denormals flushed (the plug-in's process call
// must set that mode, whatever the host's thread has).
class ModeProbe : public ug_base {
public:
    static inline std::atomic<int> calls{0};
    static inline std::atomic<int> flushed_calls{0};

    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<ModeProbe>();
    }
    bool CanSleep() override { return false; }
    void Open() override {
        ug_base::Open();
        SetProcess(&ModeProbe::Run);
    }
    void Run(int, int) {
        ++calls;
        if (platform::DenormalsFlushed::Active()) ++flushed_calls;
    }
};

// Builds a unit's plugs from its own descriptors and allocates its buffers.
template <class T>
std::unique_ptr<T> MakeUnit(EngineCore& engine, int sort_order) {
    auto u = std::make_unique<T>();
    u->engine = &engine;  // buffers take the engine's sub-block length
    InterfaceList list;
    u->ListInterface(list);
    u->BuildPlugs(list);
    u->AllocateBuffers();
    u->sort_order = sort_order;
    return u;
}

}  // namespace md::test
