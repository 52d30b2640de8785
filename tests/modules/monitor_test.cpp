// "Monitor": its lines for MIDI messages, time stamps, input state changes, values that change
// while the input claims to be held, and the periodic voltage and denormal lines, read from its
// text display.
#include "modules/monitor.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>

#include "document/control.h"
#include "engine/engine_test_types.h"
#include "engine/test_units.h"
#include "util_rig.h"

namespace md {
namespace {

using namespace test::util;

// Packs a MIDI message into one word: the status in the low byte, the first data byte above it and
// the second above that. Msg(0x91, 60, 100) gives 0x91 | 60 << 8 | 100 << 16 = 0x643C91. The data
// bytes are not masked, so each must fit in eight bits.
uint32_t Msg(uint32_t status, uint32_t d1 = 0, uint32_t d2 = 0) {
    return status | d1 << 8 | d2 << 16;
}

// Announces a held output at Open and then changes it anyway: 1 V, 2 V from sample 50, 3 V
// from sample 100.
class UnannouncedChange : public ug_base {
public:
    float* out = nullptr;
    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<UnannouncedChange>();
    }
    // The single audio output. Its name is the one that the patch in
    // ReportsAHeldInputThatChangesTwice connects to the Monitor's "Signal in".
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(&out, DR_OUT, PT_AUDIO, "Signal Out"));
    }
    // After the base Open has run, sets Lie as the process routine and sends ST_STATIC on the
    // output at the current position. This announces that the output is held, a promise Lie then
    // breaks.
    void Open() override {
        ug_base::Open();
        SetProcess(&UnannouncedChange::Lie);
        plug(0)->TransmitState(position, ST_STATIC);
    }

private:
    // Takes each value from the absolute sample time rather than the offset, so the steps land at
    // samples 50 and 100 however the blocks are split; a sample at time 75 gets 2 V. It never
    // transmits a new state.
    void Lie(int offset, int count) {
        for (int i = 0; i < count; ++i) {
            const uint32_t t = TimeAtOffset(offset + i);
            out[offset + i] = Volts(t < 50 ? 1.0f : t < 100 ? 2.0f : 3.0f);
        }
    }
};

constexpr const char* kUnannounced = "Test Unannounced Change";

// Reads the text of the module titled M. A failed cast records a test failure but returns an empty
// string, so the comparison that follows still reports.
std::string DisplayOf(OfflineEngine& e) {
    auto* display = dynamic_cast<Ctl_tty*>(e.Module("M"));
    EXPECT_NE(display, nullptr);
    return display ? display->display_text() : std::string();
}

TEST(Monitor, MidiLines) {
    struct Case {
        uint32_t message;
        const char* line;
    };
    // Status 0x93 with a velocity of 0 prints as Note Off, as MIDI treats a Note On of velocity
    // zero. A byte without its top bit, as 0x45, is printed raw.
    const Case cases[] = {
        {0, "Zeros bytes!\n"},
        {Msg(0x80, 60, 64), "Note Off ( 60, 64)\n"},
        {Msg(0x93, 61, 0), "Note Off ( 61,  0)\n"},
        {Msg(0x99, 60, 100), "Note On  ( 60,100)\n"},
        {Msg(0xA0, 7, 9), "Patern (7)\n"},
        {Msg(0xB0, 7, 100), "Control (7 - Volume 0x64 )\n"},
        {Msg(0xB0, 98, 1), "Control ( 98 0x01 )\n"},
        {Msg(0xB0, 16, 0x7F), "Control (16 - General Purpose 0x7f )\n"},  // 20 characters of the name
        {Msg(0xB0, 200, 5), "Control (200 0x05 )\n"},
        {Msg(0xC5, 4), "Prg change (  4)\n"},
        {Msg(0xD0, 33), "Channel Pressure ( 33)\n"},
        {Msg(0xE0, 12, 64), "Bender ( 12)\n"},
        {Msg(0xF8), "Byte = f0 00 00\n"},
        {Msg(0x45, 1, 2), "Byte = 40 01 02\n"},
    };
    const ControllerNames names;
    for (const Case& c : cases) {
        // FormatMidiLine returns the length it wrote, so the string is built from that count and
        // the buffer need not end in a null.
        char line[ug_monitor::kLineLength];
        const size_t n = ug_monitor::FormatMidiLine(names, c.message, line);
        EXPECT_EQ(std::string(line, n), c.line);
    }
}

TEST(Monitor, TimeStamps) {
    struct Case {
        uint32_t position;
        int rate;
        const char* stamp;
    };
    // The stamp is seconds to three places, then the position within the current second in
    // samples. 1000 samples at 44100 is 0.02268 s, shown as 0.022, so the seconds are cut rather
    // than rounded; 44541 is 1 s plus 441 samples.
    const Case cases[] = {
        {0, 44100, "  0.000 sec (00000 samps) "},
        {44100 + 441, 44100, "  1.010 sec (00441 samps) "},
        {1000, 44100, "  0.022 sec (01000 samps) "},
        {48000 * 125 + 47999, 48000, "125.999 sec (47999 samps) "},
    };
    for (const Case& c : cases) {
        char stamp[64];
        const size_t n = ug_monitor::FormatTimeStamp(c.position, c.rate, stamp);
        EXPECT_EQ(std::string(stamp, n), c.stamp);
    }
}

TEST(Monitor, PassesItsInputThroughAndPrintsStateChanges) {
    const Shape level = [](uint32_t) { return Volts(2.5f); };
    auto e = Start({"Monitor", {{"Signal in", level}}, {}, ""});
    WaveNumber(*e, 0).StopAt(1000);
    const std::vector<float> out = Render(*e, "Signal Out", 2000);
    ASSERT_EQ(out.size(), 2000u);
    EXPECT_EQ(out[10], Volts(2.5f));
    EXPECT_EQ(out[1500], Volts(2.5f));
    // The engine starts every connection held; the source then says it streams.
    EXPECT_EQ(DisplayOf(*e),
              "Open\n"
              "  0.000 sec (00000 samps) Inp Status ST_STATIC.   2.5 V\n"
              "  0.000 sec (00000 samps) Inp Status ST_RUN.   2.5 V\n"
              "  0.022 sec (01000 samps) Inp Status ST_STATIC.   2.5 V\n");
    // The display shows the state the refresh check last found: held.
    e->Run(10000);
    EXPECT_EQ(dynamic_cast<Ctl_tty*>(e->Module("M"))->shown_state(), ug_monitor::kChanging);
    // With the input held and nothing more to print, the patch must have gone to sleep.
    EXPECT_TRUE(Asleep(*e));
}

TEST(Monitor, StateChangesAreSilentWhenNotWanted) {
    // The same held, running, held sequence as the test above, but with the state lines turned
    // off, leaves only the Open line.
    auto e = Start({"Monitor", {{"Signal in", [](uint32_t) { return 0.1f; }}},
                    {{"Print Input Stat Changes", "0"}}, ""});
    WaveNumber(*e, 0).StopAt(500);
    e->Run(2000);
    EXPECT_EQ(DisplayOf(*e), "Open\n");
}

TEST(Monitor, ReportsAHeldInputThatChangesTwice) {
    // The registry is shared by every test in the process, so the type is registered only the
    // first time.
    if (Registry().FindModule(kUnannounced) == nullptr) {
        test::RegisterTestType<UnannouncedChange>(kUnannounced, 0);
    }
    auto e = Start({"Monitor", {}, {},
                    "  module u \"Test Unannounced Change\" title \"U\"\n"
                    "  connect u.\"Signal Out\" -> m.\"Signal in\"\n"});
    e->Run(1000);
    // The first new value after the state change is taken; the second is an error.
    EXPECT_EQ(DisplayOf(*e),
              "Open\n"
              "  0.000 sec (00000 samps) Inp Status ST_STATIC.   1 V\n"  // the engine's start
              "  0.000 sec (00000 samps) Inp Status ST_STATIC.   1 V\n"  // the source's
              "  0.002 sec (00100 samps) Inp Status ERR. Input 2.00 V ->  3.00 V\n");
}

TEST(Monitor, PrintsTheVoltageOrTheDenormalCountWhenItChanged) {
    const float denormal = std::bit_cast<float>(1u);
    struct Case {
        const char* name;
        const char* mode;
        Shape shape;
        const char* expected;
    };
    // Disp Mode 2 prints the voltage, 3 the denormal count and 0 nothing, each only when it
    // changed. The denormal shape gives 300 denormal samples from the start and 100 more from
    // sample 5000, so the count reads 300 and then the running total of 400.
    const Case cases[] = {
        {"voltage", "2", StepAt(1000, 1.0f, 3.0f), "Open\n1.000000 Volts\n3.000000 Volts\n"},
        {"denormals", "3",
         [denormal](uint32_t t) { return t < 300 || (t >= 5000 && t < 5100) ? denormal : 0.0f; },
         "Open\n300 Denormals\n400 Denormals\n"},
        {"nothing in Func List", "0", StepAt(1000, 1.0f, 3.0f), "Open\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = Start({"Monitor", {{"Signal in", c.shape}},
                        {{"Print Time", "0.01"}, {"Disp Mode", c.mode},
                         {"Print Input Stat Changes", "0"}},
                        ""});
        e->Run(8000);
        EXPECT_EQ(DisplayOf(*e), c.expected);
        // The count must be 400 in mode 3 and stay 0 in the other modes.
        EXPECT_EQ(dynamic_cast<ug_monitor*>(e->Unit("M"))->denormal_count(),
                  std::string(c.mode) == "3" ? 400 : 0);
    }
}

TEST(Monitor, WritesALinePerMidiMessageOfItsChannel) {
    test::RegisterEngineTestTypes();
    auto e = Start({"Monitor", {}, {{"Channel", "1"}, {"Print Input Stat Changes", "0"}},
                    "  module src \"Test MIDI Source\" title \"Src\"\n"
                    "  connect src.\"MIDI Out\" -> m.\"MIDI In\"\n"});
    // One whole engine block runs first. The messages are then stamped from now() at 0, 10 and 20
    // samples ahead and are delivered within the 256 samples run after them.
    e->Run(e->engine().block());
    const uint32_t t = e->now();
    UPlug* out = e->Plug("Src", "MIDI Out");
    out->SendMidi(t, Msg(0x90, 61, 100));  // channel 1: filtered out
    out->SendMidi(t + 10, Msg(0x91, 60, 100));
    out->SendMidi(t + 20, Msg(0xB1, 1, 127));
    e->Run(256);
    // Channel 1 matches the status nibble 1, so only 0x91 and 0xB1 are printed; controller 1 is
    // shown with its name from ControllerNames.
    EXPECT_EQ(DisplayOf(*e), "Open\nNote On  ( 60,100)\nControl (1 - Mod Wheel 0x7f )\n");
}

}  // namespace
}  // namespace md
