// The hosted module across threads: the audio thread plays a library that calls the host back
// from inside its processing (MIDI out) and has its parameters moved by MIDI automation, while
// the GUI thread loads and unloads another module's library (the process-wide wrapper list
// changes under the callback's look-ups) and serves the refresh requests automation makes; a
// library that calls the host from a thread of its own while the audio thread plays; and two
// instances loading libraries on two threads at once.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "document/container.h"
#include "engine/test_units.h"
#include "hostedvst/library_midi_queue.h"
#include "plugin/md_vst.h"
#include "probe_access.h"
#include "support/message_capture.h"
#include "support/vst_test_host.h"
#include "unruly_access.h"

namespace md {
namespace {

TEST(HostedVstThreads, CallbacksFromTheAudioThreadWhileTheGuiThreadLoadsLibraries) {
    test::ScopedEnvironment env{{{"VST_PATH", test::ProbeFolder()}}};
    auto e =
        test::LoadHostPatch(test::HostPatch("hosted_probe_fixture.dll",
                                            "  set vst.\"MIDI Automation\" = \"1\"\n"
                                            "  module sink \"Test MIDI Sink\" title \"Sink\"\n"
                                            "  connect vst.\"MIDI Out\" -> sink.\"MIDI In\"\n"),
                            false);
    Ctl_VST_Plugin* played = test::HostModule(*e);
    played->FindVstParameter("P0")->SetMidiController(7);
    ASSERT_TRUE(e->Start());
    auto other = test::LoadHostPatch(test::HostPatch("hosted_probe_fixture.dll"), false);
    Ctl_VST_Plugin* loaded = test::HostModule(*other);

    MdApplication& app = e->app();
    UPlug* midi_in = e->Plug("Host", "MIDI In");
    ASSERT_TRUE(app.Process(64));
    std::atomic<bool> done{false};
    std::atomic<int> reloads{0};
    std::thread audio([&] {
        for (int block = 0; block < 2000 || reloads.load() < 20; ++block) {
            const uint32_t now = app.engine()->now;
            midi_in->owner->PostMidi(now, 0x90 | (48 + block % 24) << 8 | 100 << 16, midi_in);
            midi_in->owner->PostMidi(now + 10, 0xB0 | 7 << 8 | (block % 128) << 16, midi_in);
            app.Process(64);
        }
        done = true;
    });
    while (!done.load()) {
        if (reloads.load() % 2 == 0) {
            loaded->UnloadLibrary();
        } else {
            loaded->LoadLibraryByName("hosted_probe_fixture.dll");
        }
        reloads.fetch_add(1);
        app.Idle();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    audio.join();
    app.Idle();
    // Every note came back out of the library.
    const auto& got = dynamic_cast<test::MidiSink*>(e->Unit("Sink"))->received;
    EXPECT_GE(got.size(), 2000u * 2);
    // The last controller value reached the parameter, and the refresh cleared its flag.
    EXPECT_FALSE(played->FindVstParameter("P0")->changed.load());
}

// What a parameter's or module's listeners heard, and whether any of it came on another thread
// than the GUI thread that made it.
struct Heard : Notifiable {
    void OnNotify(Notifier& /*sender*/, int code, int argument) override {
        if (std::this_thread::get_id() != gui) off_thread = true;
        if (code == param_notify::kValueChanged && argument == param_notify::kByUser) ++values;
        if (code == kProgramListChanged) ++program_lists;
    }
    std::thread::id gui = std::this_thread::get_id();
    int values = 0;
    int program_lists = 0;
    bool off_thread = false;
};

Ctl_VST_Plugin* FindHosted(const CContainer& c, std::string_view title) {
    for (const auto& child : c.children()) {
        if (auto* m = dynamic_cast<Ctl_VST_Plugin*>(child.get()); m && m->title() == title)
            return m;
        if (auto* sub = dynamic_cast<const CContainer*>(child.get())) {
            if (Ctl_VST_Plugin* m = FindHosted(*sub, title)) return m;
        }
    }
    return nullptr;
}

// Inside the plug-in, with a host, the library's own thread asks the time, sends notes,
// automates parameter 0 and renames a program and updates the display, while its processing on
// the audio thread asks the time, automates parameter 1 and updates the display. The time comes
// from the host, the notes leave the plug-in in the order sent, and the listeners hear of every
// change on the GUI thread at its idle step.
TEST(HostedVstThreads, ALibrarysOwnThreadAndItsProcessingReachTheirTargetsSafely) {
    constexpr int kRounds = 300;
    test::ScopedEnvironment env{
        {{"VST_PATH", std::filesystem::path(HOSTED_UNRULY_FIXTURE).parent_path().string()},
         {"MD_UNRULY_THREAD_CALLS", std::to_string(kRounds)},
         {"MD_UNRULY_AUDIO_CALLS", "1"}}};
    test::TestHost host;
    host.time.tempo = 133.0;
    Heard automated_elsewhere, automated_in_processing, display;
    test::MessageCapture messages;
    test::EffectUnderTest effect(
        "root \"Container\" title \"Root\" {\n"
        "  container synth \"Container\" title \"Synth\" {\n"
        "    module io \"IO Mod\"\n"
        "    module vst \"VST Plugin\" title \"Host\" library \"hosted_unruly_fixture.dll\"\n"
        "    connect vst.\"MIDI Out\" -> io.\"Spare\"\n"
        "    connect vst.\"Signal Out\" -> io.\"Spare\"\n"
        "  }\n"
        "}\n");
    ASSERT_TRUE(effect.ok());
    Ctl_VST_Plugin* m = FindHosted(*effect.effect().application().document()->root(), "Host");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->has_library());
    m->FindVstParameter("U0")->AddListener(&automated_elsewhere);
    m->FindVstParameter("U1")->AddListener(&automated_in_processing);
    m->AddListener(&display);

    effect.Start(44100.0f, 256);
    vst::AEffect* a = effect.aeffect();
    std::vector<std::vector<float>> out(static_cast<size_t>(a->numOutputs),
                                        std::vector<float>(256));
    std::vector<float*> out_ptrs;
    for (auto& c : out) out_ptrs.push_back(c.data());
    const auto process = [&] { a->processReplacing(a, nullptr, out_ptrs.data(), 256); };
    const test::Unruly unruly;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (unruly.Rounds() < kRounds) process();
        done = true;
    });
    while (!done.load()) {
        effect.Dispatch(vst::effIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audio.join();
    process();  // what the last rounds sent
    effect.Dispatch(vst::effIdle);

    EXPECT_EQ(unruly.TempoSeen(), 133.0);
    // The notes, in the order sent, less those the user was told were lost.
    uint32_t lost = 0;
    for (const std::string& t : messages.texts()) {
        EXPECT_EQ(std::sscanf(t.c_str(), "VST Plugin \"Host\": %u MIDI messages", &lost), 1) << t;
    }
    std::vector<std::array<uint8_t, 2>> sent;
    for (int i = 0; i < kRounds; ++i) {
        const auto key = static_cast<uint8_t>(36 + i % 48);
        sent.push_back({0x90, key});
        sent.push_back({0x80, key});
    }
    size_t next = 0;
    for (const test::HostMidi& got : host.midi) {
        while (next < sent.size() &&
               (sent[next][0] != got.bytes[0] || sent[next][1] != got.bytes[1]))
            ++next;
        ASSERT_LT(next, sent.size()) << "a note out of order or never sent";
        ++next;
    }
    EXPECT_GT(host.midi.size(), 0u);
    EXPECT_EQ(host.midi.size() + lost, sent.size());

    for (const Heard* h : {&automated_elsewhere, &automated_in_processing}) {
        EXPECT_GT(h->values, 0);
        EXPECT_FALSE(h->off_thread);
    }
    EXPECT_GT(display.program_lists, 0);
    EXPECT_FALSE(display.off_thread);
    // The program list followed the library's last rename.
    EXPECT_EQ(m->FindVstParameter("Program Name")->GetMetaText(),
              "Round " + std::to_string(kRounds / 8 * 8) + "=0,Program 1");
    m->RemoveListener(&display);
}

// Two instances of the plug-in load their libraries on two threads at once, again and again:
// the list keeps both, and a library calling back from inside its entry point reaches the
// wrapper loading it (it asks for its directory), not the other thread's.
TEST(HostedVstThreads, TwoInstancesLoadingAtOnceAreBothListedAndEachAnsweredAsItself) {
    constexpr int kRounds = 40;
    // Each entry waits a millisecond before it asks: both are loading when they ask.
    test::ScopedEnvironment slow{{{"MD_UNRULY_ENTRY_PAUSE", "1000"}}};
    test::UnrulyCopies copies;
    const std::string paths[2] = {copies.Add("left.so"), copies.Add("right.so")};
    const size_t listed = Wrappers().size();
    VST_Wrapper wrappers[2];
    std::barrier meet(2);
    std::atomic<int> refused{0};
    std::atomic<int> not_found{0};
    std::atomic<int> answered_as_other{0};
    const auto load = [&](int side) {
        const test::Unruly unruly(paths[side]);
        for (int round = 0; round < kRounds; ++round) {
            meet.arrive_and_wait();
            std::string message;
            if (!wrappers[side].Load(paths[side], message)) {
                ++refused;
                continue;
            }
            if (Wrappers().Find(wrappers[side].effect()) != &wrappers[side]) ++not_found;
            if (unruly.DirectoryInEntry() != paths[side]) ++answered_as_other;
            if (round + 1 < kRounds) wrappers[side].Unload();
        }
    };
    std::thread left(load, 0);
    std::thread right(load, 1);
    left.join();
    right.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(not_found.load(), 0);
    EXPECT_EQ(answered_as_other.load(), 0);
    EXPECT_EQ(Wrappers().size(), listed + 2);
    for (VST_Wrapper& w : wrappers) EXPECT_EQ(Wrappers().Find(w.effect()), &w);
}

// The queue that carries MIDI a library sends from its own threads: any number of senders, one
// reader; each sender's messages arrive in its order, and what does not fit is counted.
TEST(HostedVstThreads, TheLibraryMidiQueueKeepsEachSendersOrderAndCountsWhatDoesNotFit) {
    LibraryMidiQueue full;
    for (uint32_t i = 0; i < LibraryMidiQueue::kCapacity + 5; ++i) {
        EXPECT_EQ(full.Push(i), i < LibraryMidiQueue::kCapacity) << i;
    }
    EXPECT_EQ(full.TakeDropped(), 5u);
    EXPECT_EQ(full.TakeDropped(), 0u);
    for (uint32_t i = 0; i < LibraryMidiQueue::kCapacity; ++i) {
        uint32_t m = 0;
        ASSERT_TRUE(full.Pop(m));
        EXPECT_EQ(m, i);
    }
    uint32_t none = 0;
    EXPECT_FALSE(full.Pop(none));

    constexpr int kSenders = 3;
    constexpr uint32_t kEach = 20000;
    LibraryMidiQueue q;
    std::atomic<int> finished{0};
    std::atomic<uint32_t> dropped{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (uint32_t n = 0; n < kEach; ++n) {
                if (!q.Push(static_cast<uint32_t>(s) << 24 | n)) ++dropped;
            }
            ++finished;
        });
    }
    uint32_t received[kSenders] = {};
    int64_t last[kSenders] = {-1, -1, -1};
    int out_of_order = 0;
    for (;;) {
        const bool all_sent = finished.load() == kSenders;
        uint32_t m = 0;
        if (q.Pop(m)) {
            const auto s = static_cast<size_t>(m >> 24) % kSenders;
            if (static_cast<int64_t>(m & 0xFFFFFF) <= last[s]) ++out_of_order;
            last[s] = m & 0xFFFFFF;
            ++received[s];
        } else if (all_sent) {
            break;
        }
    }
    for (std::thread& t : senders) t.join();
    EXPECT_EQ(out_of_order, 0);
    EXPECT_EQ(received[0] + received[1] + received[2] + dropped.load(), kSenders * kEach);
    EXPECT_EQ(q.TakeDropped(), dropped.load());
}

}  // namespace
}  // namespace md
