// The plug-in as hosts that use threads drive it: instances processed in parallel, processing
// that moves between threads, automation from any thread while the host suspends and resumes,
// and a unit that fails inside a process call. CI runs these under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "document/container.h"
#include "engine/engine_test_types.h"
#include "parameters/generic_parameter.h"
#include "support/allocation_counter.h"
#include "support/example_patches.h"
#include "support/test_patches.h"
#include "support/vst_test_host.h"

namespace md::test {
namespace {

std::vector<TimedMidi> Chords() {
    std::vector<TimedMidi> m;
    for (int i = 0; i < 12; ++i) {
        const auto key = static_cast<uint8_t>(48 + (i * 5) % 24);
        m.push_back({400 + 2500 * i, 0x90, key, static_cast<uint8_t>(70 + i)});
        m.push_back({400 + 2500 * i + 6000, 0x80, key, 0});
    }
    std::stable_sort(m.begin(), m.end(),
                     [](const TimedMidi& a, const TimedMidi& b) { return a.time < b.time; });
    return m;
}

struct Setting {
    float rate;
    int32_t block;
};

std::vector<std::vector<float>> Play(const std::string& patch, Setting s) {
    EffectUnderTest e(patch);
    if (!e.ok()) return {};
    e.Start(s.rate, s.block);
    return e.Render(Chords(), 40000, [s](int64_t) { return s.block; });
}

// Each instance keeps its own sub-block length and rate: two played at once on two threads,
// at different block sizes and rates, give what each gives alone.
TEST(HostThreads, TwoInstancesOnTwoThreadsPlayAsEachDoesAlone) {
    TestHost host;
    const std::string patch = ExampleText("poly_synth");
    const Setting a{44100.0f, 256}, b{48000.0f, 100};
    const auto alone_a = Play(patch, a);
    const auto alone_b = Play(patch, b);
    ASSERT_FALSE(alone_a.empty());
    ASSERT_GT(*std::max_element(alone_a[0].begin(), alone_a[0].end()), 0.05f);
    ASSERT_NE(alone_a, alone_b) << "the settings must differ in sound";

    for (int round = 0; round < 3; ++round) {
        std::vector<std::vector<float>> together_a, together_b;
        std::thread ta([&] { together_a = Play(patch, a); });
        std::thread tb([&] { together_b = Play(patch, b); });
        ta.join();
        tb.join();
        EXPECT_TRUE(together_a == alone_a) << "round " << round;
        EXPECT_TRUE(together_b == alone_b) << "round " << round;
    }
}

// A host that hands each process call to whichever worker is free: once the engine runs,
// processing (notes included) allocates nothing on any thread.
TEST(HostThreads, ProcessingThatMovesBetweenThreadsAllocatesNothing) {
    TestHost host;
    EffectUnderTest e(ExampleText("poly_synth"));
    ASSERT_TRUE(e.ok());
    e.Start(44100.0f, 128);
    vst::AEffect* a = e.aeffect();
    std::vector<std::vector<float>> out(static_cast<size_t>(a->numOutputs),
                                        std::vector<float>(128));
    std::vector<float*> out_ptrs;
    for (auto& c : out) out_ptrs.push_back(c.data());

    // Note on or off, alternately, for keys going round an octave, one list per call.
    constexpr int kCalls = 400;
    std::vector<vst::VstMidiEvent> events(kCalls);
    std::vector<std::vector<uint8_t>> lists(kCalls, std::vector<uint8_t>(vst::VstEventsSize(1)));
    for (int i = 0; i < kCalls; ++i) {
        vst::VstMidiEvent& m = events[static_cast<size_t>(i)];
        m.type = vst::kVstMidiType;
        m.byteSize = static_cast<int32_t>(sizeof m) - 8;
        m.deltaFrames = (i * 37) % 128;
        m.midiData[0] = static_cast<char>(i % 2 == 0 ? 0x90 : 0x80);
        m.midiData[1] = static_cast<char>(60 + (i / 2) % 12);
        m.midiData[2] = static_cast<char>(i % 2 == 0 ? 100 : 0);
        auto* list = reinterpret_cast<vst::VstEvents*>(lists[static_cast<size_t>(i)].data());
        list->numEvents = 1;
        vst::EventPointers(list)[0] = reinterpret_cast<vst::VstEvent*>(&m);
    }
    const auto call = [&](int i) {
        a->dispatcher(a, vst::effProcessEvents, 0, 0, lists[static_cast<size_t>(i)].data(), 0.0f);
        a->processReplacing(a, nullptr, out_ptrs.data(), 128);
    };
    call(0);  // the engine's first call, on the host's first thread

    std::vector<size_t> allocations;
    for (int i = 1; i < kCalls; ++i) {
        std::thread([&, i] {
            AllocationCounter counter;
            call(i);
            allocations.push_back(counter.count());
        }).join();
    }
    EXPECT_EQ(std::count(allocations.begin(), allocations.end(), size_t{0}),
              static_cast<std::ptrdiff_t>(allocations.size()));
}

constexpr const char* kVolume =
    "    module vol \"Slider\" title \"Volume\"\n"
    "    module meter \"Peak Meter\" title \"Meter\"\n";

// The host automates from its own thread while its main thread suspends, resumes and changes
// the rate, and its audio thread processes: nothing is reached from the wrong thread, and the
// last value set arrives in the document.
TEST(HostThreads, AutomationDuringSuspendAndResumeIsSafeAndNotLost) {
    TestHost host;
    EffectUnderTest e(StereoThroughPatch("", "P", kVolume));
    ASSERT_TRUE(e.ok());
    vst::AEffect* a = e.aeffect();
    auto* slider =
        dynamic_cast<generic_parameter*>(e.effect().patch_container()->children()[3].get());
    ASSERT_NE(slider, nullptr);
    e.Start(44100.0f, 64);

    std::atomic<bool> stop{false};
    std::thread automation([&] {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        while (!stop.load()) a->setParameter(a, 0, value(random));
    });
    std::thread audio([&] {
        std::vector<float> in(64), left(64), right(64);
        float* ins[] = {in.data(), in.data()};
        float* outs[] = {left.data(), right.data()};
        while (!stop.load()) a->processReplacing(a, ins, outs, 64);
    });
    for (int cycle = 0; cycle < 1000; ++cycle) {
        e.Dispatch(vst::effMainsChanged, 0, 0);
        if (cycle % 100 == 0) {
            e.Dispatch(vst::effSetSampleRate, 0, 0, nullptr,
                       cycle % 200 == 0 ? 48000.0f : 44100.0f);
        }
        e.Dispatch(vst::effMainsChanged, 0, 1);
        if (cycle % 10 == 0) e.Dispatch(vst::effIdle);
    }
    stop.store(true);
    automation.join();
    audio.join();

    std::thread([a] { a->setParameter(a, 0, 0.125f); }).join();
    e.Dispatch(vst::effMainsChanged, 0, 0);
    EXPECT_FLOAT_EQ(slider->GetNormalised(), 0.125f);
    EXPECT_FLOAT_EQ(a->getParameter(a, 0), 0.125f);
}

// The host automates the example instrument's controls from its own thread while its audio
// thread plays notes and its main thread runs the idle step (which brings host values into
// the panel, whose controls send them on to the engine): nothing is reached from the wrong
// thread, and the last value set is the one the control keeps.
TEST(HostThreads, AutomationWhileProcessingIsSafeAndTheLastValueStays) {
    TestHost host;
    EffectUnderTest e(ExampleText("poly_synth"));
    ASSERT_TRUE(e.ok());
    vst::AEffect* a = e.aeffect();
    ASSERT_GE(a->numParams, 2);
    e.Start(44100.0f, 128);

    std::atomic<bool> stop{false};
    std::thread automation([&] {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        while (!stop.load()) a->setParameter(a, static_cast<int32_t>(random() % 2), value(random));
    });
    std::thread audio([&] {
        std::vector<std::vector<float>> out(static_cast<size_t>(a->numOutputs),
                                            std::vector<float>(128));
        std::vector<float*> outs;
        for (auto& c : out) outs.push_back(c.data());
        for (int i = 0; i < 3000; ++i) a->processReplacing(a, nullptr, outs.data(), 128);
        stop.store(true);
    });
    while (!stop.load()) e.Dispatch(vst::effIdle);
    automation.join();
    audio.join();

    std::thread([a] { a->setParameter(a, 1, 0.25f); }).join();
    std::vector<std::vector<float>> out(static_cast<size_t>(a->numOutputs),
                                        std::vector<float>(128));
    std::vector<float*> outs;
    for (auto& c : out) outs.push_back(c.data());
    std::thread([&] { a->processReplacing(a, nullptr, outs.data(), 128); }).join();
    e.Dispatch(vst::effIdle);
    EXPECT_FLOAT_EQ(a->getParameter(a, 1), 0.25f);
    generic_parameter* cutoff = nullptr;
    for (const auto& child : e.effect().patch_container()->children()) {
        auto* p = dynamic_cast<generic_parameter*>(child.get());
        if (p != nullptr && p->GetName() == "Cutoff") cutoff = p;
    }
    ASSERT_NE(cutoff, nullptr);
    EXPECT_FLOAT_EQ(cutoff->GetNormalised(), 0.25f) << "the control the host set";
}

// The host sets a patch parameter on its audio thread, runs the engine, and sets it again
// before the application thread's idle: the older value, passing through the engine, must not
// come back over the newer one (it did: the engine echoed it to the document after the host's
// newer value had been written there, and the echo then went back to the engine).
struct AudioThreadHost {
    EffectUnderTest effect;
    vst::AEffect* a;
    std::vector<std::vector<float>> out;
    std::vector<float*> outs;

    explicit AudioThreadHost(const std::string& patch) : effect(patch), a(effect.aeffect()) {
        effect.Start(44100.0f, 128);
        out.assign(static_cast<size_t>(a->numOutputs), std::vector<float>(128));
        for (auto& c : out) outs.push_back(c.data());
    }
    // On a thread of the host's other than the application's.
    void Set(int32_t index, float value) {
        std::thread([&] { a->setParameter(a, index, value); }).join();
    }
    void Process() {
        std::thread([&] { a->processReplacing(a, nullptr, outs.data(), 128); }).join();
    }
    void Idle() { effect.Dispatch(vst::effIdle); }
    float Get(int32_t index) { return a->getParameter(a, index); }
};

TEST(HostThreads, AnOlderHostValueNeverComesBackOverANewerOne) {
    TestHost host;
    AudioThreadHost h(ExampleText("synth_with_controls"));
    ASSERT_EQ(h.effect.Text(vst::effGetParamName, 0), "Cutoff");
    h.Set(0, 0.2f);
    h.Process();
    h.Set(0, 0.8f);
    h.Idle();
    for (int i = 0; i < 2; ++i) {
        h.Process();
        h.Idle();
    }
    EXPECT_FLOAT_EQ(h.Get(0), 0.8f);
    EXPECT_EQ(h.effect.Text(vst::effGetParamDisplay, 0), "8");
    // And the host's project keeps it.
    void* data = nullptr;
    const intptr_t size = h.effect.Dispatch(vst::effGetChunk, 0, 0, &data);
    ASSERT_GT(size, 0);
    const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data),
                                     static_cast<uint8_t*>(data) + size);
    AudioThreadHost again(ExampleText("synth_with_controls"));
    again.effect.Dispatch(vst::effSetChunk, 0, size, const_cast<uint8_t*>(chunk.data()));
    EXPECT_FLOAT_EQ(again.Get(0), 0.8f);
}

// A value the host set on its audio thread belongs to the program that was current then: a
// program change before the application thread's idle must neither store it in the new
// program nor lose it from the old one.
TEST(HostThreads, AHostValueStaysWithTheProgramItWasSetIn) {
    TestHost host;
    AudioThreadHost h(ExampleText("synth_with_controls"));
    ASSERT_FLOAT_EQ(h.Get(0), 0.625f) << "program 0 stores 6.25";
    h.Set(0, 0.9f);
    h.Process();
    h.effect.Dispatch(vst::effSetProgram, 0, 1);
    h.Idle();
    h.Process();
    h.Idle();
    EXPECT_FLOAT_EQ(h.Get(0), 0.8f) << "program 1 keeps its 8";
    h.effect.Dispatch(vst::effSetProgram, 0, 0);
    h.Idle();
    EXPECT_FLOAT_EQ(h.Get(0), 0.9f) << "program 0 has what the host set";
}

// A patch whose four programs put four levels on the output: "Level" holds 1, 2, 3 and 4 V in
// programs 0 to 3. "Vol" is a panel control, stored per program too.
constexpr const char* kProgramLevels = R"(plugin_id "MdPl"
programs 4
root "Container" title "Root" {
  container p "Container" title "P" {
    module io "IO Mod"
    module sel "Patch Select" title "Sel"
    module level "FloatToVolts" title "Level"
    module vol "Slider" title "Vol"
    connect level."Volts Out" -> io."Spare"
    set level."Smoothing" = "0"
    parameter 0 float "Level" plug level."Float In"
    value 0 0 "1"
    value 0 1 "2"
    value 0 2 "3"
    value 0 3 "4"
  }
}
)";

// The host's audio thread: processes one-channel blocks until stopped, publishing the last
// sample of each; `between` runs on it between two process calls.
class AudioLoop {
public:
    AudioLoop(vst::AEffect* a, std::function<void(int block)> between = {})
        : thread_([this, a, between = std::move(between)] {
              std::vector<float> out(64);
              float* outs[] = {out.data()};
              for (int block = 0; !stop_.load(); ++block) {
                  a->processReplacing(a, nullptr, outs, 64);
                  last_.store(out[63]);
                  blocks_.store(block + 1);
                  if (between) between(block);
              }
          }) {}
    ~AudioLoop() { Stop(); }
    void Stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    float last() const { return last_.load(); }
    int blocks() const { return blocks_.load(); }
    // Waits (up to ten seconds) until the output is `level`; false if it never is.
    bool Hears(float level) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            const int seen = blocks();
            while (blocks() < seen + 2 && std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
            if (std::fabs(last() - level) < 1e-5f) return true;
        }
        return false;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<float> last_{0.0f};
    std::atomic<int> blocks_{0};
    std::thread thread_;
};

// A program chosen on a thread other than the loading thread (a worker, or the audio thread
// itself between two process calls) is heard without the host calling effIdle at all; the
// host's number is the new one at once, and on the audio thread the call neither allocates
// nor waits.
TEST(HostThreads, AProgramChosenOffTheLoadingThreadIsHeardWithoutIdle) {
    for (const bool on_audio_thread : {false, true}) {
        SCOPED_TRACE(on_audio_thread ? "on the audio thread" : "on a worker thread");
        TestHost host;
        EffectUnderTest e(kProgramLevels);
        ASSERT_TRUE(e.ok());
        vst::AEffect* a = e.aeffect();
        e.Start(44100.0f, 64);
        std::atomic<int> choose_at{-1};
        std::atomic<size_t> allocations{1};
        AudioLoop audio(a, [&](int block) {
            if (block != choose_at.load()) return;
            AllocationCounter counter;
            a->dispatcher(a, vst::effSetProgram, 0, 2, nullptr, 0.0f);
            allocations.store(counter.count());
        });
        ASSERT_TRUE(audio.Hears(0.1f)) << "program 0: 1 V";
        if (on_audio_thread) {
            choose_at.store(audio.blocks() + 1);
            while (audio.blocks() <= choose_at.load() + 1) std::this_thread::yield();
            EXPECT_EQ(allocations.load(), 0u);
        } else {
            std::thread([a] { a->dispatcher(a, vst::effSetProgram, 0, 2, nullptr, 0.0f); }).join();
        }
        EXPECT_EQ(e.Dispatch(vst::effGetProgram), 2);
        EXPECT_TRUE(audio.Hears(0.3f)) << "program 2: 3 V";
        audio.Stop();
        EXPECT_EQ(e.effect().patch_container()->CurrentProgram(), 2);
    }
}

// A bank of `name`d programs with levels from `level` up, from an instance of the patch.
std::vector<uint8_t> LevelBank(const std::string& name, float level) {
    EffectUnderTest e(kProgramLevels);
    vst::AEffect* a = e.aeffect();
    for (int p = 0; p < 4; ++p) {
        e.Dispatch(vst::effSetProgram, 0, p);
        std::string text = name + " " + std::to_string(p);
        e.Dispatch(vst::effSetProgramName, 0, 0, text.data());
        a->setParameter(a, 0, (level + static_cast<float>(p)) / 10.0f);
        a->setParameter(a, 1, level / 10.0f);
    }
    e.Dispatch(vst::effSetProgram, 0, 0);
    void* data = nullptr;
    const intptr_t size = e.Dispatch(vst::effGetChunk, 0, 0, &data);
    return {static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size};
}

std::vector<uint8_t> GetBank(vst::AEffect* a) {
    void* data = nullptr;
    const intptr_t size = a->dispatcher(a, vst::effGetChunk, 0, 0, &data, 0.0f);
    return {static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size};
}

// A host restoring and saving state on a worker thread while its audio thread processes and
// its main thread idles: chunks set and read, programs renamed, copied and chosen, all at
// once. Nothing is reached from two threads at a time, each chunk read is one that was whole
// at some moment (it loads back), and the last chunk set is the one read back, byte for byte,
// and heard.
TEST(HostThreads, StateCallsOnAWorkerWhileProcessingAndIdlingAreSafeAndTheLastWins) {
    TestHost host;
    const std::vector<std::vector<uint8_t>> banks = {LevelBank("A", 1.0f), LevelBank("B", 5.0f),
                                                     LevelBank("C", 2.5f)};
    ASSERT_NE(banks[0], banks[1]);
    EffectUnderTest e(kProgramLevels);
    ASSERT_TRUE(e.ok());
    vst::AEffect* a = e.aeffect();
    e.Start(44100.0f, 64);
    AudioLoop audio(a);
    std::atomic<bool> done{false};
    std::vector<std::vector<uint8_t>> read;
    std::thread worker([&] {
        std::mt19937 random(11);
        for (int i = 0; i < 600; ++i) {
            std::vector<uint8_t> bank = banks[random() % banks.size()];
            switch (random() % 5) {
                case 0:
                    a->dispatcher(a, vst::effSetChunk, 0, static_cast<intptr_t>(bank.size()),
                                  bank.data(), 0.0f);
                    break;
                case 1:
                    read.push_back(GetBank(a));
                    break;
                case 2: {
                    std::string name = "W" + std::to_string(i);
                    a->dispatcher(a, vst::effSetProgramName, 0, 0, name.data(), 0.0f);
                    break;
                }
                case 3:
                    a->dispatcher(a, vst::effCopyProgram, static_cast<int32_t>(random() % 4), 0,
                                  nullptr, 0.0f);
                    break;
                default:
                    a->dispatcher(a, vst::effSetProgram, 0, static_cast<intptr_t>(random() % 4),
                                  nullptr, 0.0f);
                    break;
            }
        }
        std::vector<uint8_t> last = banks[1];
        a->dispatcher(a, vst::effSetChunk, 0, static_cast<intptr_t>(last.size()), last.data(),
                      0.0f);
        a->dispatcher(a, vst::effSetProgram, 0, 3, nullptr, 0.0f);
        read.push_back(GetBank(a));
        done.store(true);
    });
    while (!done.load()) {
        e.Dispatch(vst::effIdle);
        e.Dispatch(vst::effEditIdle);
    }
    worker.join();
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back(), banks[1]) << "the last chunk set, read back on the worker";
    EXPECT_EQ(GetBank(a), banks[1]) << "and on the main thread";
    EXPECT_TRUE(audio.Hears(0.8f)) << "bank B's program 3: 8 V";
    audio.Stop();
    EXPECT_EQ(e.Text(vst::effGetProgramName), "B 3");
    for (std::vector<uint8_t>& bank : read) {
        EffectUnderTest other(kProgramLevels);
        ASSERT_EQ(
            other.Dispatch(vst::effSetChunk, 0, static_cast<intptr_t>(bank.size()), bank.data()),
            1);
        EXPECT_EQ(GetBank(other.aeffect()), bank) << "read whole";
    }
}

// A unit that throws inside a process call: the call returns to the host, and the plug-in can
// still be suspended (it used to wait forever for the call to leave) and resumed to play.
TEST(HostThreads, AUnitThatThrowsLeavesThePlugInSuspendable) {
    RegisterEngineTestTypes();
    TestHost host;
    EffectUnderTest e(StereoThroughPatch("", "P", "    module t \"Test Thrower\" title \"T\"\n"));
    ASSERT_TRUE(e.ok());
    e.Start(44100.0f, 64);
    std::vector<std::vector<float>> in(2, std::vector<float>(64, 0.5f));
    std::vector<std::vector<float>> out(2, std::vector<float>(64));
    Thrower::armed = true;
    e.Run(in, out, 64);
    Thrower::armed = false;

    // A suspend that hangs would hang the host: give it a few seconds, then fail loudly.
    auto suspended =
        std::async(std::launch::async, [&e] { e.Dispatch(vst::effMainsChanged, 0, 0); });
    if (suspended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "suspending after a failed process call hangs\n");
        std::abort();
    }
    e.Dispatch(vst::effMainsChanged, 0, 1);
    e.Run(in, out, 64);
    EXPECT_FLOAT_EQ(out[0][63], 0.5f) << "the through path plays again";
}

}  // namespace
}  // namespace md::test
