// The hosted module across threads: the audio thread plays a library that calls the host back
// from inside its processing (MIDI out) and has its parameters moved by MIDI automation, while
// the GUI thread loads and unloads another module's library (the process-wide wrapper list
// changes under the callback's look-ups) and serves the refresh requests automation makes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/test_units.h"
#include "probe_access.h"

namespace md {
namespace {

TEST(HostedVstThreads, CallbacksFromTheAudioThreadWhileTheGuiThreadLoadsLibraries) {
    test::ScopedEnvironment env{{{"VST_PATH", test::ProbeFolder()}}};
    auto e = test::LoadHostPatch(
        test::HostPatch("hosted_probe_fixture.dll",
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

}  // namespace
}  // namespace md
