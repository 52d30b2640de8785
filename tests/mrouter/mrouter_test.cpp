// The MIDI router library as md_vst runs it: what it tells about itself, and where the MIDI
// it gets leaves (which output, at which sample, in what form).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_test_types.h"
#include "extmodule/fixture_libraries.h"
#include "extmodule/module_info_plugin.h"
#include "extmodule/module_interface.h"
#include "support/offline_engine.h"

namespace md {
namespace {

using test::OfflineEngine;
constexpr const char* kRouter = "Halvo Midi Router";

// Packs a short message with the status in the low byte, the first data byte in bits 8 to 15 and
// the second in bits 16 to 23. For example, Midi(0x90, 60, 100) gives 0x643C90. The top byte stays
// zero unless the caller ORs one in.
uint32_t Midi(uint32_t status, uint32_t d1, uint32_t d2) {
    return status | d1 << 8 | d2 << 16;
}

// Checks three things. Index 0 of the properties function describes the router and returns 1,
// while index 1 returns 0. The maker refuses a GUI part at index 0 and any part at index 1. The
// library has no legacy entry symbol.
TEST(Mrouter, OffersOneRouterTypeAndNoGuiPart) {
    const platform::SharedLibrary library = platform::SharedLibrary::Load(test::kRouterLibrary);
    ASSERT_TRUE(library.IsLoaded()) << library.error();
    const auto properties =
        library.Function<GetModulePropertiesFn>(MD_EXPORT_GET_MODULE_PROPERTIES);
    const auto make = library.Function<MakeModuleFn>(MD_EXPORT_MAKE_MODULE);
    ASSERT_NE(properties, nullptr);
    ASSERT_NE(make, nullptr);
    EXPECT_EQ(library.Symbol(MD_EXPORT_LEGACY_MAIN), nullptr);

    ModuleProperties p{};
    ASSERT_EQ(properties(0, &p), 1);
    EXPECT_STREQ(p.name, kRouter);
    EXPECT_STREQ(p.id, kRouter);
    EXPECT_TRUE(std::string(p.about).starts_with("Halvo Midi Router\n"));
    EXPECT_EQ(p.unit_flags, 0);
    EXPECT_EQ(p.registry_flags, 0);
    EXPECT_EQ(p.version, 2080);
    // Zero-initialised, so the null id shows that index 1 leaves the id unwritten even though it
    // writes the version.
    ModuleProperties beyond{};
    EXPECT_EQ(properties(1, &beyond), 0);
    EXPECT_EQ(beyond.version, 2080) << "the version is written in every case";
    EXPECT_EQ(beyond.id, nullptr);

    EXPECT_EQ(make(0, MD_PROFILE_GUI, nullptr, nullptr), nullptr);
    EXPECT_EQ(make(1, MD_PROFILE_DSP, nullptr, nullptr), nullptr);

    // Registered, its pins are the type's plugs.
    test::RegisterLibrary(test::kRouterLibrary);
    const auto* type = dynamic_cast<const Module_Info_Plugin*>(Registry().FindModule(kRouter));
    ASSERT_NE(type, nullptr);
    // Pin order is input, selector, then the two outputs. The selector at index 1 is an enum with
    // range 1,2 and default "1", and index 3 is an output.
    ASSERT_EQ(type->plugs().size(), 4u);
    const std::vector<std::string> names = {"MIDI In", "AB-Select", "MIDI Out 1", "MIDI Out 2"};
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(type->plugs()[i].name, names[i]);
    EXPECT_EQ(type->plugs()[1].data_type, PT_ENUM);
    EXPECT_EQ(type->plugs()[1].default_value, "1");
    EXPECT_EQ(type->plugs()[1].meta, "range 1,2");
    EXPECT_EQ(type->plugs()[3].direction, DR_OUT);
}

// Builds a patch whose router outputs 1 and 2 feed test MIDI sinks titled "One" and "Two", so a
// test can read what reached each output. Load and start failures are non-fatal expectations, so
// the callers' later ASSERTs are what stop a broken run.
class RouterPatch {
public:
    explicit RouterPatch(const std::string& select) {
        test::RegisterEngineTestTypes();
        test::RegisterLibrary(test::kRouterLibrary);
        engine_ = std::make_unique<OfflineEngine>(512);
        // The selector text goes into the patch as given, so values outside 1,2 such as "0" or "3"
        // reach the router unchanged.
        const std::string text = R"(root "Container" title "Root" {
  module router "Halvo Midi Router" title "Router"
  module one "Test MIDI Sink" title "One"
  module two "Test MIDI Sink" title "Two"
  connect router."MIDI Out 1" -> one."MIDI In"
  connect router."MIDI Out 2" -> two."MIDI In"
  set router."AB-Select" = ")" + select + R"("
}
)";
        EXPECT_TRUE(engine_->LoadText(text)) << engine_->error();
        EXPECT_TRUE(engine_->Start()) << engine_->error();
    }
    OfflineEngine& e() { return *engine_; }
    void Send(uint32_t time, uint32_t message) {
        engine_->PostMidi(time, message, engine_->Plug("Router", "MIDI In"));
    }
    // The reference cast throws std::bad_cast if the titled unit is no MidiSink. The returned list
    // is live and grows as the engine runs.
    const std::vector<test::MidiSink::Received>& Got(const char* title) const {
        return dynamic_cast<test::MidiSink&>(*engine_->Unit(title)).received;
    }

private:
    std::unique_ptr<OfflineEngine> engine_;
};

TEST(Mrouter, TheSelectorChoosesTheOutputAndMessagesLeaveAtTheirSample) {
    struct Case {
        const char* select;
        size_t to_one, to_two;
    };
    // Each case gives the selector and how many messages each sink must get. "0" and "3" lie
    // outside range 1,2 and route nowhere.
    for (const Case& c : {Case{"1", 1, 0}, Case{"2", 0, 1}, Case{"0", 0, 0}, Case{"3", 0, 0}}) {
        SCOPED_TRACE(c.select);
        RouterPatch patch(c.select);
        patch.Send(40, Midi(0x90, 60, 100));
        patch.e().Run(512);
        ASSERT_EQ(patch.Got("One").size(), c.to_one);
        ASSERT_EQ(patch.Got("Two").size(), c.to_two);
        // Whatever arrives must keep its sample, 40, and its exact bytes.
        for (const char* out : {"One", "Two"}) {
            for (const auto& m : patch.Got(out)) {
                EXPECT_EQ(m.time, 40u);
                EXPECT_EQ(m.message, Midi(0x90, 60, 100));
            }
        }
    }
}

TEST(Mrouter, NoteMessagesAreCleanedOthersPassUnchanged) {
    struct Case {
        const char* what;
        uint32_t in, out;
    };
    // For note statuses a data byte above 127 is limited to 127 and the top byte is cleared. A
    // controller and a clock pass as sent.
    const Case cases[] = {
        {"note 200 is limited to 127", Midi(0x93, 200, 90), Midi(0x93, 127, 90)},
        {"a note-off's top byte is cleared", Midi(0x80, 61, 0) | 0x5A000000u, Midi(0x80, 61, 0)},
        {"a controller keeps its top byte", Midi(0xB2, 7, 99) | 0x5A000000u,
         Midi(0xB2, 7, 99) | 0x5A000000u},
        {"a clock passes", 0xF8u, 0xF8u},
    };
    RouterPatch patch("1");
    uint32_t time = 10;
    // The pre-increment sends the cases at samples 20, 30, 40 and 50 in order, so got[i] pairs
    // with cases[i].
    for (const Case& c : cases) patch.Send(time += 10, c.in);
    patch.e().Run(512);
    const auto& got = patch.Got("One");
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(got[i].message, cases[i].out);
    }
}

// The panel moves the selector while notes arrive: a note at the very sample of the change
// already goes the new way; the router sleeps between messages.
TEST(Mrouter, ASelectorChangeTakesEffectAtItsSample) {
    RouterPatch patch("1");
    UPlug* select = patch.e().Plug("Router", "AB-Select");
    // The selector's value comes through its first connection, so the change is made on that
    // source plug and sent as a static state at sample 300.
    UPlug* source = select->connections.front()->from;
    patch.e().AtTime(300, [source](OfflineEngine& engine) {
        source->EnumValue() = 2;
        source->TransmitState(engine.now(), ST_STATIC);
    });
    // The note at 299 comes before the change and goes to One. The note at 300 shares the change's
    // sample and already goes to Two.
    patch.Send(299, Midi(0x90, 60, 1));
    patch.Send(300, Midi(0x90, 61, 1));
    patch.e().Run(512);
    ASSERT_EQ(patch.Got("One").size(), 1u);
    EXPECT_EQ(patch.Got("One")[0].time, 299u);
    ASSERT_EQ(patch.Got("Two").size(), 1u);
    EXPECT_EQ(patch.Got("Two")[0].time, 300u);
    EXPECT_EQ(patch.Got("Two")[0].message, Midi(0x90, 61, 1));
    // After the block, with no more messages, the router's asleep flag is set.
    EXPECT_TRUE(patch.e().Unit("Router")->asleep);
}

}  // namespace
}  // namespace md
