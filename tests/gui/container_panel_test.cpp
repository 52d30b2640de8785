// A container's panel painted off screen: its background image tiled or drawn once, and a
// group box's frame taken from the quarters of the skin's "lines" image.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/panel_objects.h"
#include "gui/image_codec.h"
#include "gui/panel_view.h"
#include "gui/skin_manager.h"
#include "platform/fixtures/temp_folder.h"
#include "support/message_capture.h"

namespace md {
namespace {

class PanelPaint : public ::testing::Test {
protected:
    PanelPaint() {
        SkinManager::ResetForTests();
        SkinManager::Instance().set_root(folder.path().string());
    }
    ~PanelPaint() override { SkinManager::ResetForTests(); }

    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path p = folder.path() / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void WriteText(const std::string& relative, const std::string& text) {
        Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The panel of `container` at w × h, as the editor paints it.
    std::vector<uint32_t> Paint(CContainer& container, int w, int h) {
        PanelView view(&container, w, h);
        view.BuildPanel();
        return view.Render();
    }

    test::TempFolder folder;
    test::MessageCapture messages;
};

// An 8 × 4 image whose pixel (x, y) is 0x00xxyy00 plus 0x010101, so every pixel differs.
std::vector<uint32_t> Numbered(int w, int h) {
    std::vector<uint32_t> p;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) p.push_back(0x010101u + (uint32_t(x) << 16) + (uint32_t(y) << 8));
    }
    return p;
}

TEST_F(PanelPaint, ATiledBackgroundRepeatsAndAnotherIsDrawnOnceOnTheWindowColour) {
    Write("default/background.png", EncodePng(8, 4, Numbered(8, 4), true));
    struct Case {
        const char* description;
        bool repeats;
    };
    for (const Case& c : {Case{"tiled true\n", true}, Case{"tiled false\n", false},
                          Case{"", false} /* no mode: drawn once */}) {
        SCOPED_TRACE(c.description);
        WriteText("default/background.txt", c.description);
        SkinManager::ResetForTests();
        SkinManager::Instance().set_root(folder.path().string());
        CContainer container;
        const std::vector<uint32_t> image = Paint(container, 30, 20);
        auto at = [&](int x, int y) { return image[static_cast<size_t>(y) * 30 + x]; };
        EXPECT_EQ(at(3, 2), 0x010101u + (3u << 16) + (2u << 8)) << "the image at the corner";
        if (c.repeats) {
            EXPECT_EQ(at(8 + 3, 4 + 2), at(3, 2));
            EXPECT_EQ(at(24 + 5, 16 + 1), at(5, 1)) << "cut at the panel's edge";
        } else {
            EXPECT_EQ(at(8 + 3, 4 + 2), kWindowColour);
            EXPECT_EQ(at(29, 19), kWindowColour);
        }
    }
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(PanelPaint, WithoutABackgroundImageThePanelIsTheWindowColour) {
    CContainer container;
    const std::vector<uint32_t> image = Paint(container, 16, 16);
    EXPECT_EQ(image, std::vector<uint32_t>(16 * 16, kWindowColour));
    EXPECT_TRUE(messages.texts().empty()) << "a background is optional: its absence is silent";
}

TEST_F(PanelPaint, AGroupBoxTakesItsCornersFromTheQuartersOfTheLinesImage) {
    // An opaque 8 × 8 "lines" image: every pixel numbered, so each drawn pixel tells where in
    // the image it came from.
    Write("default/lines.png", EncodePng(8, 8, Numbered(8, 8), true));
    WriteText("default/lines.txt", "frame_size 8 8\n");
    Write("default/background.png", EncodePng(1, 1, std::vector<uint32_t>{0x000000}, true));
    WriteText("default/background.txt", "tiled true\n");
    CContainer container;
    auto box = std::make_unique<CPanelBox2>();
    box->panel_rect = {10, 10, 50, 40};  // an empty title: the frame isn't lowered
    box->title.clear();
    container.AddChild(std::move(box));
    const std::vector<uint32_t> image = Paint(container, 60, 50);
    auto at = [&](int x, int y) { return image[static_cast<size_t>(y) * 60 + x]; };
    auto pixel = [](int x, int y) { return 0x010101u + (uint32_t(x) << 16) + (uint32_t(y) << 8); };
    // The frame is the box inset by half the frame width (4), grown back by the corner
    // quarters: the top-left quarter starts at the box's corner.
    EXPECT_EQ(at(10, 10), pixel(0, 0));
    EXPECT_EQ(at(13, 13), pixel(3, 3));
    // The right and lower quarters start one pixel after the middle (x, y = 5 ... 7).
    EXPECT_EQ(at(49, 10), pixel(7, 0));
    EXPECT_EQ(at(47, 39), pixel(5, 7));
    EXPECT_EQ(at(10, 39), pixel(0, 7));
    // Between the corners the edges repeat the image's middle column and row.
    EXPECT_EQ(at(30, 10), pixel(4, 0));
    EXPECT_EQ(at(10, 25), pixel(0, 4));
    EXPECT_EQ(at(30, 25), 0x000000u) << "inside the frame: the background";
}

}  // namespace
}  // namespace md
