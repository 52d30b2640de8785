// What a newcomer starts from must work as written: every patch text of the patch designer's
// guide (docs/guide.md, the ```patch blocks) and both texts `mdpatch new` writes build, pass
// `mdpatch check` and play audibly through the plug-in.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hostedvst/third_party.h"
#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"
#include "tools/patch_play.h"

namespace md::test {
namespace {

using mdhost::test::RunTool;
using mdhost::test::ToolPath;

struct GuidePatch {
    int number = 0;  // from 1, in the guide's order
    std::string text;
};

void PrintTo(const GuidePatch& patch, std::ostream* os) {
    *os << "patch " << patch.number << " of docs/guide.md";
}

// The ```patch blocks of the guide, in order.
std::vector<GuidePatch> GuidePatches() {
    std::vector<GuidePatch> patches;
    const auto bytes = platform::ReadWholeFile(std::string(MD_SOURCE_DIR) + "/docs/guide.md");
    if (!bytes) return patches;
    bool open = false;
    for (const std::string& line : mdhost::test::Lines(std::string(bytes->begin(), bytes->end()))) {
        if (!open && line == "```patch") {
            open = true;
            patches.push_back({static_cast<int>(patches.size()) + 1, {}});
        } else if (open && line == "```") {
            open = false;
        } else if (open) {
            patches.back().text += line + "\n";
        }
    }
    return patches;
}

bool ToolsBuilt() {
    return access(ToolPath("mdhost").c_str(), X_OK) == 0 &&
           access(ToolPath("mdpatch").c_str(), X_OK) == 0;
}

// The guide's patches are saved in examples/, beside the skin and the recording they use.
const std::string kExamples = std::string(MD_SOURCE_DIR) + "/examples";

TEST(Guide, HasItsPatchTexts) {
    // Each step of the guide is a patch; a fence written otherwise would drop out of the test.
    EXPECT_GE(GuidePatches().size(), 8u);
}

class GuidePatchTest : public ::testing::TestWithParam<GuidePatch> {};

TEST_P(GuidePatchTest, BuildsChecksCleanAndPlays) {
    if (!ToolsBuilt()) GTEST_SKIP() << "mdhost or mdpatch is not built here";
    const std::string& text = GetParam().text;
    if (const std::string why = WhyPatchNotHostable(text); !why.empty()) GTEST_SKIP() << why;
    const PlayedPatch played = PlayPatch(text, kExamples, 3.0);
    ASSERT_TRUE(played.problem.empty()) << played.problem << "\n" << text;
    EXPECT_GT(played.Level(), 1e-3) << "silent\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Guide, GuidePatchTest, ::testing::ValuesIn(GuidePatches()),
                         [](const ::testing::TestParamInfo<GuidePatch>& info) {
                             return "Patch" + std::to_string(info.param.number);
                         });

TEST(NewPatch, TheInstrumentAndTheEffectBuildCheckCleanAndPlay) {
    if (!ToolsBuilt()) GTEST_SKIP() << "mdhost or mdpatch is not built here";
    TempFolder temp;
    // To standard output, and to a file with -o; a name that needs escaping in patch text.
    const auto instrument = RunTool("mdpatch", {"new", "--instrument", "My \"First\" Synth"});
    ASSERT_EQ(instrument.status, 0) << instrument.err;
    const std::string effect_file = temp / "effect.txt";
    const auto effect = RunTool("mdpatch", {"new", "--effect", "Dark Room", "-o", effect_file});
    ASSERT_EQ(effect.status, 0) << effect.err;
    EXPECT_TRUE(effect.out.empty());
    const auto effect_text = platform::ReadWholeFile(effect_file);
    ASSERT_TRUE(effect_text);

    struct Case {
        const char* name;
        std::string text;
        bool instrument;
    };
    const Case cases[] = {
        {"instrument", instrument.out, true},
        {"effect", std::string(effect_text->begin(), effect_text->end()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsInstrument(c.text), c.instrument);
        const PlayedPatch played = PlayPatch(c.text, temp.path().string(), 2.0);
        ASSERT_TRUE(played.problem.empty()) << played.problem << "\n" << c.text;
        EXPECT_GT(played.Level(), 1e-3) << "silent\n" << c.text;
    }
    EXPECT_NE(instrument.out.find("product \"My \\\"First\\\" Synth\""), std::string::npos)
        << instrument.out;
}

}  // namespace
}  // namespace md::test
