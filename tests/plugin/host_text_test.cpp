// The texts the host reads and sets are UTF-8, while the patch keeps its 8-bit texts: names,
// display texts and program names are converted on their way through the dispatcher, cut to
// whole characters, and a name the host gives comes back as it was given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/container.h"
#include "support/test_patches.h"
#include "support/vst_test_host.h"

namespace md::test {
namespace {

// A text field titled "Caf\xE9 \x80" (café and the euro sign, as a patch made on Windows holds
// them) placed in the patch container: a host parameter with that name, showing its text.
std::string PatchWithText(std::string_view value) {
    return StereoThroughPatch("", "Th\\xE9",
                              "    module sel \"Patch Select\"\n"
                              "    module name \"Text Entry\" title \"Caf\\xE9 \\x80\"\n"
                              "    control_value name 0 \"" +
                                  std::string(value) + "\"\n");
}

TEST(HostTexts, NamesAndDisplayTextsReachTheHostAsUtf8) {
    TestHost host;
    EffectUnderTest e(PatchWithText("\\xE0 la \\x93carte\\x94"));
    ASSERT_TRUE(e.ok());
    ASSERT_EQ(e.aeffect()->numParams, 1);
    EXPECT_EQ(e.Text(vst::effGetParamName, 0), "Caf\u00E9 \u20AC");
    EXPECT_EQ(e.Text(vst::effGetParamDisplay, 0), "\u00E0 la \u201Ccarte\u201D");
    EXPECT_EQ(e.Text(vst::effGetEffectName), "Th\u00E9 - Modara");
}

TEST(HostTexts, ATextLongerThanTheBufferIsCutAtAWholeCharacter) {
    TestHost host;
    // 31 8-bit characters fill the parameter buffer; as UTF-8 they need 62 bytes.
    std::string value;
    for (int i = 0; i < 31; ++i) value += "\\xE9";
    EffectUnderTest e(PatchWithText(value));
    ASSERT_TRUE(e.ok());
    char text[64];
    std::memset(text, 'x', sizeof text);
    e.Dispatch(vst::effGetParamDisplay, 0, 0, text);
    std::string expected;
    for (int i = 0; i < 15; ++i) expected += "\u00E9";  // 30 bytes; a 16th would need 32
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(text[32], 'x') << "nothing written past the room a parameter text has";
}

TEST(HostTexts, AProgramNameTheHostGivesIsKeptAsTheDocumentKeepsTextsAndReadBackAsGiven) {
    TestHost host;
    EffectUnderTest e(PatchWithText("x"));
    ASSERT_TRUE(e.ok());
    struct Case {
        const char* given;  // by the host
        const char* back;   // read back by the host
        const char* kept;   // as the patch memory holds it
    } cases[] = {
        {"Th\u00E9 \u20AC", "Th\u00E9 \u20AC", "Th\xE9 \x80"},
        {"\u0436", "?", "?"},              // a character the 8-bit set lacks
        {"Th\xE9", "Th\u00E9", "Th\xE9"},  // a host that passes 8-bit text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        std::string given = c.given;
        e.Dispatch(vst::effSetProgramName, 0, 0, given.data());
        EXPECT_EQ(e.Text(vst::effGetProgramName), c.back);
        EXPECT_EQ(e.effect().patch_container()->ProgramName(-1), c.kept);
        char name[64] = {};
        EXPECT_EQ(e.Dispatch(vst::effGetProgramNameIndexed, 0, -1, name), 1);
        EXPECT_EQ(std::string(name), c.back);
    }
}

}  // namespace
}  // namespace md::test
