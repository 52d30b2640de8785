// A stand-in host for driving the effect object through its AEffect record, as a host
// would: it answers the callback, records what the plug-in tells it (automation, MIDI,
// requests) and builds the effect from patch text.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/md_vst.h"
#include "platform/vst2_abi.h"

namespace md::test {

struct HostMidi {
    int32_t delta;
    std::array<uint8_t, 4> bytes;
};

// What the host answers and what it was told. One host at a time (the callback finds it
// through a global), set up by the fixture.
struct TestHost {
    intptr_t version = 2400;
    bool gives_time = true;
    vst::VstTimeInfo time{};
    std::atomic<int32_t> last_time_filter{0};  // instances may run on several threads
    // Answered to audioMasterGetCurrentProcessLevel (4: rendering offline).
    std::atomic<int32_t> process_level{vst::kVstProcessLevelUser};

    std::mutex mutex;  // automation may be reported from any thread
    std::vector<std::pair<int32_t, float>> automation;
    // "begin N", "automate N" and "end N" in the order the plug-in sent them.
    std::vector<std::string> edit_log;
    std::atomic<int> want_midi{0};
    std::atomic<int> update_display{0};
    std::vector<HostMidi> midi;

    TestHost();
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    static intptr_t Callback(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                             void* ptr, float opt);
};

// A MIDI message at an absolute sample time of a render.
struct TimedMidi {
    int64_t time;
    uint8_t status, data1, data2;
};

// An effect built from patch text; closed (and so destroyed) with the host's close call.
class EffectUnderTest {
public:
    // Builds the effect; ok() is false when the patch was refused.
    explicit EffectUnderTest(std::string_view patch_text,
                             vst::audioMasterCallback host = &TestHost::Callback);
    // The same from any loader (an archive's bytes, say).
    explicit EffectUnderTest(const PatchLoader& loader,
                             vst::audioMasterCallback host = &TestHost::Callback);
    ~EffectUnderTest();
    EffectUnderTest(const EffectUnderTest&) = delete;
    EffectUnderTest& operator=(const EffectUnderTest&) = delete;

    bool ok() const { return effect_ != nullptr; }
    MdVst& effect() { return *effect_; }
    vst::AEffect* aeffect() { return effect_->GetAeffect(); }

    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    std::string Text(int32_t opcode, int32_t index = 0);
    // Sample rate and block size, then resume.
    void Start(float rate = 44100.0f, int32_t block = 512);
    // processReplacing (or process) with channel buffers of `frames` samples each.
    void Run(std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs,
             int32_t frames, bool adding = false);
    void SendMidi(std::vector<vst::VstMidiEvent>& events);
    // Plays `midi` (ordered by time) through the started effect for `frames` samples, in
    // process calls whose sizes `call_size` gives (asked with the samples still to go; an
    // answer below 1 counts as 1), and returns every output channel whole.
    std::vector<std::vector<float>> Render(const std::vector<TimedMidi>& midi, int64_t frames,
                                           const std::function<int32_t(int64_t)>& call_size);

private:
    MdVst* effect_ = nullptr;
    std::vector<uint8_t> events_block_;
};

}  // namespace md::test
