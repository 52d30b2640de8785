// A damaged patch file is refused with a message or plays: never does it take the host down.
// Changing one byte of the example instrument's archive used to give patches that loaded and
// then crashed in their first process call (units whose members a missing or shifted plug
// left unbound, or bound to a plug of another type in a voice copy).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/patch_document.h"
#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"
#include "support/installed_plugin.h"
#include "support/message_capture.h"
#include "support/example_patches.h"
#include "support/vst_test_host.h"

namespace md::test {
namespace {


// Loads through the plug-in's own path: the patch file beside the library.
PatchLoader ArchiveLoader(const TempFolder& folder, const std::vector<uint8_t>& bytes) {
    const std::string library = folder / "Damaged.so";
    platform::WriteWholeFile(library, std::vector<uint8_t>(16, 0));
    platform::WriteWholeFile(folder / "Damaged.dat", bytes);
    return [library](PatchDocument& doc) { return doc.Load(library); };
}

enum class Outcome { kRefused, kPlayed };

// Loads, starts and plays a chord for a few blocks. Every output sample must be a number.
Outcome LoadAndPlay(const std::vector<uint8_t>& archive) {
    TestHost host;
    const TempFolder folder;
    EffectUnderTest e(ArchiveLoader(folder, archive));
    if (!e.ok()) return Outcome::kRefused;
    e.Start(44100.0f, 256);
    const std::vector<TimedMidi> chord = {
        {0, 0x90, 60, 100}, {10, 0x90, 64, 100}, {20, 0x90, 67, 100}, {900, 0x80, 60, 0}};
    const auto out = e.Render(chord, 2048, [](int64_t) { return 256; });
    for (const auto& channel : out) {
        for (float v : channel) EXPECT_TRUE(std::isfinite(v));
    }
    return Outcome::kPlayed;
}

TEST(DamagedPatches, OneChangedByteIsRefusedOrPlays) {
    const std::vector<uint8_t> intact = ArchiveOf(ExampleText("poly_synth"));
    ASSERT_GT(intact.size(), 200u);
    MessageCapture messages;
    ASSERT_EQ(LoadAndPlay(intact), Outcome::kPlayed);
    ASSERT_TRUE(messages.texts().empty());

    // Positions all over the archive, each byte changed two ways: to another small value
    // (a count or index one off) and to its complement (anything).
    int refused = 0, played = 0, reported = 0;
    for (size_t at = 0; at < intact.size(); at += 7) {
        for (const auto change : {+1, 0x100}) {
            SCOPED_TRACE(testing::Message() << "byte " << at << (change == 1 ? " +1" : " ~"));
            std::vector<uint8_t> damaged = intact;
            damaged[at] = static_cast<uint8_t>(change == 1 ? damaged[at] + 1 : ~damaged[at]);
            messages.clear();
            if (LoadAndPlay(damaged) == Outcome::kRefused) {
                ++refused;
                EXPECT_FALSE(messages.texts().empty()) << "a refusal says why";
            } else {
                ++played;
                if (!messages.texts().empty()) ++reported;
            }
        }
    }
    // Both outcomes occur, so the table reaches past the header into the modules.
    EXPECT_GT(refused, 0);
    EXPECT_GT(played, 0);
    std::printf("changed bytes: %d refused, %d played (%d of them with a message)\n", refused,
                played, reported);
}

}  // namespace
}  // namespace md::test
