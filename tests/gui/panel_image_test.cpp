// The example panel painted off screen against the picture committed beside the README: the
// bitmaps must match exactly; text may differ by font version, so only a little may differ.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/patch_document.h"
#include "gui/image_codec.h"
#include "gui/panel_image.h"
#include "gui/skin_manager.h"
#include "platform/files.h"
#include "support/example_patches.h"
#include "tools/patch_text/patch_text.h"

namespace md {
namespace {

TEST(PanelImage, TheExamplePanelLooksAsCommitted) {
    SkinManager::ResetForTests();
    ApplicationFiles files;
    PatchDocument doc(files);
    patch_text::Error e;
    const auto beside = [](const std::string& path) {
        return platform::ReadWholeFile(std::string(MD_SOURCE_DIR) + "/examples/" + path);
    };
    ASSERT_TRUE(patch_text::BuildText(test::ExampleText("panel_synth"), doc, beside, &e))
        << e.line << ": " << e.message;
    std::string problem;
    const auto painted = PaintPatchPanel(doc, files, 0, 0, &problem);
    ASSERT_TRUE(painted) << problem;

    const auto png = platform::ReadWholeFile(std::string(MD_SOURCE_DIR) + "/docs/panel_synth.png");
    ASSERT_TRUE(png);
    const std::optional<Image> golden = DecodePng(*png);
    ASSERT_TRUE(golden);
    ASSERT_EQ(static_cast<int>(golden->width), painted->width);
    ASSERT_EQ(static_cast<int>(golden->height), painted->height);

    // Text sits in known bands: the group titles along the top edge, and the control titles
    // and readouts under the knobs. Everything else is bitmaps and must match exactly.
    auto in_text = [](int /*x*/, int y) { return (y >= 8 && y < 30) || (y >= 104 && y < 136); };
    int text_differs = 0, text_pixels = 0;
    for (int y = 0; y < painted->height; ++y) {
        for (int x = 0; x < painted->width; ++x) {
            const size_t i = static_cast<size_t>(y) * painted->width + x;
            const uint32_t want = golden->pixels[i] & 0xFFFFFF;
            const uint32_t got = painted->pixels[i];
            if (in_text(x, y)) {
                ++text_pixels;
                text_differs += got != want;
            } else if (got != want) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got
                              << ", was " << want;
                return;
            }
        }
    }
    EXPECT_LE(text_differs, text_pixels / 10) << "the text bands changed more than a font "
                                                 "version would change them";
    SkinManager::ResetForTests();
}

}  // namespace
}  // namespace md
