// Rig for the envelope and gain module tests: patches run in the offline engine, input
// changes at chosen samples (as the panel makes them), and small source units the tests
// drive.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_test_types.h"
#include "document/module_registry.h"
#include "engine/md_audio_master.h"
#include "engine/ug_notesource.h"
#include "engine/voice_list.h"
#include "support/offline_engine.h"

namespace md::test::rig {

// The sample rate the rig's engines run at.
inline constexpr double kRate = 44100.0;

// Volts as sample values.
constexpr float Volts(float v) {
    return v * 0.1f;
}

// A running source playing shape(t) (sample units) for absolute sample time t. From the time
// given to StopAt on it holds its value there, sends ST_STATIC and sleeps after a sub-block.
class Wave : public ug_base {
public:
    enum { pn_signal_out };
    float* out = nullptr;
    std::function<float(uint32_t)> shape = [](uint32_t) { return 0.0f; };

    std::unique_ptr<ug_base> CreateInstance() const override { return std::make_unique<Wave>(); }
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(&out, DR_OUT, PT_AUDIO, "Signal Out"));
    }
    void Open() override {
        ug_base::Open();
        SetProcess(&Wave::Running);
        plug(pn_signal_out)->TransmitState(position, ST_RUN);
    }
    // Between engine runs: holds from `time` on.
    void StopAt(uint32_t time) { RunAt(time, &Wave::Stop); }

private:
    void Running(int offset, int count) {
        for (int i = 0; i < count; ++i)
            out[offset + i] = shape(position + static_cast<uint32_t>(i));
    }
    void Stop() {
        held_ = shape(position);
        SetProcess(&Wave::Hold);
        ResetStaticCount();
        plug(pn_signal_out)->TransmitState(position, ST_STATIC);
    }
    void Hold(int offset, int count) {
        for (int i = 0; i < count; ++i) out[offset + i] = held_;
        CountStaticSamples(count);
    }
    float held_ = 0.0f;
};

// A note source that plays nothing: Kill(t) cuts its voice short as a retriggered key
// would, which the note source passes on to the units registered with it.
class NoteKiller : public ug_notesource {
public:
    enum { pn_signal_out = pn_notesource_plug_count };
    float* out = nullptr;

    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<NoteKiller>();
    }
    void ListInterface(InterfaceList& list) override {
        ug_notesource::ListInterface(list);
        list.push_back(InterfaceObject::Make(&out, DR_OUT, PT_AUDIO, "Signal Out"));
    }
    bool IsPolyphonic() const override { return false; }
    // Between engine runs, at the engine's present time.
    void Kill(uint32_t time) { AddEvent(UEvent(time, voice_event::kNoteKill), true); }
};

inline constexpr const char* kTestWave = "Test Wave";
inline constexpr const char* kTestNoteKiller = "Test Note Killer";

inline void RegisterTypes() {
    if (Registry().FindModule(kTestWave) != nullptr) return;
    RegisterTestType<Wave>(kTestWave, 0);
    RegisterTestType<NoteKiller>(kTestNoteKiller,
                             module_flag::kNoteSource | module_flag::kPolyController);
}

// The engine with the patch loaded (host block 512: sub-blocks of 128 samples), not started.
inline std::unique_ptr<OfflineEngine> LoadPatch(std::string_view text) {
    RegisterTypes();
    auto e = std::make_unique<OfflineEngine>(512);
    EXPECT_TRUE(e->LoadText(text)) << e->error();
    return e;
}

// The same, started.
inline std::unique_ptr<OfflineEngine> StartPatch(std::string_view text) {
    auto e = LoadPatch(text);
    EXPECT_TRUE(e->Start()) << e->error();
    return e;
}

// The constant source that feeds a free input.
inline UPlug* ConstantFeeding(UPlug* input) {
    if (!input || input->connections.empty()) return nullptr;
    return input->connections.front()->from;
}

// At `time`, the panel sets a free audio input to `volts`: the constant that feeds it takes
// the value and the change reaches the module at that sample.
inline void SetVoltsAt(OfflineEngine& e, uint32_t time, UPlug* input, float volts) {
    ASSERT_NE(ConstantFeeding(input), nullptr) << "the input is not fed by a constant";
    e.AtTime(time, [input, volts](OfflineEngine& engine) {
        UPlug* constant = ConstantFeeding(input);
        constant->Block()->Fill(Volts(volts));
        constant->flags |= uplug_flag::kGuiChanged;
        engine.engine().PostUiNotify(constant->owner, 1, 0);
    });
}

// The first index at or after `from` where pred(sample) holds; -1 when none.
template <class Pred>
int FirstWhere(const std::vector<float>& s, int from, Pred pred) {
    for (int i = std::max(from, 0); i < static_cast<int>(s.size()); ++i) {
        if (pred(s[static_cast<size_t>(i)])) return i;
    }
    return -1;
}

// Samples for an envelope ramp to travel `distance` (sample units) at a rate input of
// `rate_volts`: a 10 V change takes 2^((V x 1200 - 8000) / 1200) seconds.
inline double EnvelopeRampSamples(double rate_volts, double distance) {
    const double seconds = std::exp2((rate_volts * 1200.0 - 8000.0) / 1200.0);
    return distance * seconds * kRate;
}

}  // namespace md::test::rig
