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

// The group box holds its "lines" image while the panel is open (an image nobody holds is
// dropped, and the next tile would decode it again) and lets it go with the panel; its edges,
// drawn as runs, are the same whichever tiles the paint is cut into, and the title's gap stays
// open.
TEST_F(PanelPaint, AGroupBoxKeepsItsImageWhileOpenAndItsEdgesDoNotDependOnTheTiles) {
    Write("default/lines.png", EncodePng(8, 8, Numbered(8, 8), true));
    WriteText("default/lines.txt", "frame_size 8 8\n");
    CContainer container;
    auto box = std::make_unique<CPanelBox2>();
    box->panel_rect = {3, 5, 290, 270};  // across tile borders both ways
    box->title = "Group";
    container.AddChild(std::move(box));
    SkinManager& skins = SkinManager::Instance();
    Skin& skin = skins.FindSkin("default");
    {
        PanelView view(&container, 300, 280);
        view.BuildPanel();
        const std::vector<uint32_t> whole = view.Render();
        EXPECT_EQ(skins.References(skin, "lines"), 1) << "held after the paint";
        // Painted in odd pieces, the picture is the same.
        std::vector<uint32_t> pieces(whole.size(), 0);
        for (int y = 0; y < 280; y += 37) {
            for (int x = 0; x < 300; x += 53) {
                view.PaintArea({x, y, x + 53, y + 37},
                               [&](const ScratchTile& tile, const Rect& part, int at_x, int at_y) {
                                   for (int r = part.top; r < part.bottom; ++r) {
                                       for (int c = part.left; c < part.right; ++c) {
                                           pieces[static_cast<size_t>(at_y + r - part.top) * 300 +
                                                  at_x + c - part.left] = tile.row(r)[c] & 0xFFFFFF;
                                       }
                                   }
                               });
            }
        }
        EXPECT_EQ(pieces, whole);
        auto pixel = [](int x, int y) {
            return 0x010101u + (uint32_t(x) << 16) + (uint32_t(y) << 8);
        };
        auto at = [&](int x, int y) { return whole[static_cast<size_t>(y) * 300 + x]; };
        // The frame's top edge is lowered by a quarter of the title's height; find it on the
        // right, where no title is, and compare along it.
        int top = -1;
        for (int y = 5; y < 30 && top < 0; ++y) {
            if (at(250, y) == pixel(4, 0)) top = y;
        }
        ASSERT_GE(top, 0) << "the top edge's first row";
        EXPECT_EQ(at(180, top), pixel(4, 0));
        EXPECT_EQ(at(200, top + 2), pixel(4, 2));
        EXPECT_NE(at(3 + 4 + 4 + 4, top), pixel(4, 0)) << "the title's gap is left open";
        EXPECT_EQ(at(3 + 2, 150), pixel(2, 4)) << "the left edge repeats the middle row";
        EXPECT_EQ(at(289, 200), pixel(7, 4)) << "the right edge, the last column of its quarter";
        EXPECT_EQ(at(100, 269), pixel(4, 7)) << "the bottom edge";
    }
    EXPECT_EQ(skins.References(skin, "lines"), -1) << "let go with the panel";
    EXPECT_TRUE(messages.texts().empty());
}

}  // namespace
}  // namespace md
