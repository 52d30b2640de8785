// A container whose IO module passes MIDI straight from its input pin to its output pin: the
// pins' direction and data type come from the file, since the wiring between two pins can't
// tell them (each end is only another pin).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/connection.h"
#include "document/container.h"
#include "document/patch_document.h"
#include "document/plug.h"
#include "support/installed_plugin.h"
#include "support/vst_test_host.h"

namespace md::test {
namespace {

// The patch container's IO module pins joined by one line, both stored as MIDI pins: built
// from a MIDI-through patch whose adder in the middle is then taken out.
std::vector<uint8_t> MidiThruArchive() {
    ApplicationFiles files;
    PatchDocument doc(files);
    patch_text::Error e;
    const auto no_files = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
        return std::nullopt;
    };
    const bool built = patch_text::BuildText(R"(
plugin_id "MTh1"
root "Container" title "Root" {
  container patch "Container" title "Thru" {
    module io "IO Mod"
    module thru "MIDI Adder2" title "Thru"
    connect io."Spare" -> thru."In"
    connect thru."Out" -> io."Spare"
  }
}
)",
                                             doc, no_files, &e);
    EXPECT_TRUE(built) << e.message;
    if (!built) return {};
    auto* patch = dynamic_cast<CContainer*>(doc.root()->children()[0].get());
    CUG* io = nullptr;
    CUG* thru = nullptr;
    for (const auto& c : patch->children()) {
        if (auto* m = dynamic_cast<CUG*>(c.get())) (m->title() == "Thru" ? thru : io) = m;
    }
    CPlugIO2* in = nullptr;
    CPlugIO2* out = nullptr;
    for (const auto& p : io->plugs()) {
        auto* pin = dynamic_cast<CPlugIO2*>(p.get());
        if (!pin || !pin->HasConnections()) continue;
        (pin->io_direction() == DR_IN ? in : out) = pin;
    }
    EXPECT_TRUE(in && out && in->io_data_type() == PT_MIDI && out->io_data_type() == PT_MIDI);
    // Pin to pin first, so that neither pin loses its last connection (and goes) when the
    // adder's lines are deleted; then the adder.
    auto line = std::make_unique<CLine2>(in, out);
    CLine2* raw = line.get();
    patch->AddChild(std::move(line));
    raw->AttachToPlugs();
    std::vector<CDocOb*> old_lines;
    for (const auto& c : patch->children()) {
        if (dynamic_cast<CLine2*>(c.get()) && c.get() != raw) old_lines.push_back(c.get());
    }
    for (CDocOb* l : old_lines) patch->DeleteChild(l);
    patch->DeleteChild(thru);
    // Whatever the pin-to-pin wiring suggested, the file stores MIDI pins.
    in->set_io(DR_IN, PT_MIDI);
    out->set_io(DR_OUT, PT_MIDI);
    return doc.Save();
}

TEST(MidiThru, StoredPinTypesWinOverWiring) {
    TestHost host;
    const std::vector<uint8_t> archive = MidiThruArchive();
    ASSERT_FALSE(archive.empty());
    EffectUnderTest e([&archive](PatchDocument& doc) {
        LoadOptions options;
        options.plugin_mode = false;
        return doc.LoadFromBytes(archive, options);
    });
    ASSERT_TRUE(e.ok());
    vst::AEffect* a = e.aeffect();
    EXPECT_EQ(a->numInputs, 0);
    EXPECT_EQ(a->numOutputs, 0);
    char query[] = "receiveVstMidiEvent";
    EXPECT_EQ(e.Dispatch(vst::effCanDo, 0, 0, query), 1);
    char send[] = "sendVstMidiEvent";
    EXPECT_EQ(e.Dispatch(vst::effCanDo, 0, 0, send), 1);

    // Through at the sample it came in.
    e.Start(44100.0f, 256);
    const std::vector<TimedMidi> midi = {{3, 0x90, 60, 100}, {200, 0x80, 60, 0}, {300, 0xB0, 7, 90}};
    e.Render(midi, 512, [](int64_t) { return 256; });
    ASSERT_EQ(host.midi.size(), 3u);
    EXPECT_EQ(host.midi[0].delta, 3);
    EXPECT_EQ(host.midi[0].bytes, (std::array<uint8_t, 4>{0x90, 60, 100, 0}));
    EXPECT_EQ(host.midi[1].delta, 200);
    EXPECT_EQ(host.midi[2].delta, 300 - 256);
    EXPECT_EQ(host.midi[2].bytes, (std::array<uint8_t, 4>{0xB0, 7, 90, 0}));
}

}  // namespace
}  // namespace md::test
