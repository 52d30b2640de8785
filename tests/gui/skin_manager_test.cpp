/*
 * Exercises the shared SkinManager. It finds skins among patch records and folders under its root,
 * and reads text styles from a skin's global.txt. It loads bitmaps from patch records or image
 * files with an optional description file beside them, and caches them per skin with reference
 * counts. It also measures and draws text through a font cache. Failures are reported as messages,
 * which the fixture captures. Each test starts from a reset manager rooted at an empty temp
 * folder.
 */
#include "gui/skin_manager.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/skin_text_styles.h"
#include "platform/fixtures/temp_folder.h"
#include "platform/fonts.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/message_capture.h"

namespace md {
namespace {

using Bytes = std::vector<uint8_t>;

// A fresh manager whose root is an empty temp folder; fixture files are written into it.
class SkinManagerTest : public ::testing::Test {
protected:
    // The manager is one shared instance, so it is reset on both sides of each test; no test then
    // sees skins or bitmaps left by another.
    SkinManagerTest() {
        SkinManager::ResetForTests();
        m.set_root(folder.path().string());
    }
    ~SkinManagerTest() override { SkinManager::ResetForTests(); }

    void Write(const std::string& relative, const Bytes& bytes) {
        const std::filesystem::path p = folder.path() / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void WriteText(const std::string& relative, const std::string& text) {
        Write(relative, Bytes(text.begin(), text.end()));
    }
    void WritePng(const std::string& relative, uint32_t w, uint32_t h, uint32_t pixel) {
        Write(relative, EncodePng(w, h, std::vector<uint32_t>(size_t{w} * h, pixel), true));
    }
    // Gives the full path in the form the expected error messages use.
    std::string Path(const std::string& relative) const { return folder / relative; }

    static std::unique_ptr<SkinInfo> PatchSkin(const std::string& name) {
        auto s = std::make_unique<SkinInfo>();
        s->set_name(name);
        return s;
    }

    test::TempFolder folder;
    test::MessageCapture messages;
    SkinManager& m = SkinManager::Instance();
};

// A 1 × 1 24-bit bitmap file of one colour 0x00RRGGBB.
Bytes OnePixelBmp(uint32_t rgb) {
    // A 14-byte file header plus a 40-byte info header puts the pixels at offset 54. One 24-bit
    // pixel padded to a 4-byte row makes 58 bytes. The colour goes blue, green, red, then the pad.
    test::ArchiveBytes b;
    b.raw("BM").le32(58).le32(0).le32(54);
    b.le32(40).le32(1).le32(1).le16(1).le16(24).le32(0).le32(4).le32(0).le32(0).le32(0).le32(0);
    b.u8(rgb & 0xFF).u8((rgb >> 8) & 0xFF).u8((rgb >> 16) & 0xFF).u8(0);
    return b.bytes();
}

// ---- finding skins ----

TEST_F(SkinManagerTest, FindSkinIgnoresCaseAndFallsBackToDefaultOrFirst) {
    // Lookups ignore case and return the stored spelling. A miss falls back to the skin named
    // Default and sets the note. index() is the position in the list: beta, the third, is 2.
    std::vector<std::unique_ptr<SkinInfo>> patch;
    for (const char* n : {"alpha", "Default", "beta"}) patch.push_back(PatchSkin(n));
    m.AddPatchSkins(patch);

    EXPECT_EQ(m.FindSkin("DEFAULT").name(), "Default");
    EXPECT_EQ(m.FindSkin("Beta").name(), "beta");
    EXPECT_EQ(m.missing_skin_note(), "");
    EXPECT_EQ(m.FindSkin("nowhere").name(), "Default");
    EXPECT_EQ(m.missing_skin_note(), "Can't find skin 'nowhere'. Using Default");
    EXPECT_EQ(m.FindSkin("beta").index(), 2);
}

TEST_F(SkinManagerTest, WithoutADefaultTheFirstSkinIsTheFallback) {
    std::vector<std::unique_ptr<SkinInfo>> patch;
    for (const char* n : {"alpha", "beta"}) patch.push_back(PatchSkin(n));
    m.AddPatchSkins(patch);
    EXPECT_EQ(m.FindSkin("gamma").name(), "alpha");
    EXPECT_EQ(m.SkinNames(), (std::vector<std::string>{"alpha", "beta"}));
}

TEST_F(SkinManagerTest, FoldersUnderTheRootAreSkinsAndAnEmptyListGetsDefault) {
    // An empty root still yields a skin named default. A folder created later is found, listed
    // after default.
    EXPECT_EQ(m.FindSkin("anything").name(), "default");  // never fails
    std::filesystem::create_directories(folder.path() / "Metal");
    EXPECT_EQ(m.FindSkin("Metal").name(), "Metal");
    EXPECT_EQ(m.FindSkin("metal").index(), 1);
    EXPECT_EQ(m.SkinNames(), (std::vector<std::string>{"default", "Metal"}));
}

TEST_F(SkinManagerTest, ALaterPatchAddsOnlyNewNames) {
    std::vector<std::unique_ptr<SkinInfo>> first;
    first.push_back(PatchSkin("one"));
    auto font = std::make_unique<SkinFontInfo>();
    font->name = "normal";
    font->family = "First";
    first.back()->AddFont(std::move(font));
    m.AddPatchSkins(first);
    first.clear();  // the manager keeps copies

    std::vector<std::unique_ptr<SkinInfo>> second;
    second.push_back(PatchSkin("ONE"));
    second.push_back(PatchSkin("two"));
    // "ONE" matches the existing "one", so only "two" is added and the first patch's font stays.
    m.AddPatchSkins(second);
    EXPECT_EQ(m.SkinNames(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(m.TextStyle(m.FindSkin("one"), 0).family, "First");
}

// ---- text styles of a skin ----

TEST_F(SkinManagerTest, StylesComeFromTheSkinsFileOrDefaultsFile) {
    // Style names from the file are held in lower case. "Heading 2" and the absent "normal" both
    // fall back to DefaultTextStyle, not to the default skin's file.
    WriteText("default/global.txt", "FONT_CATEGORY normal\nfont-size 10\n");
    WriteText("Own/global.txt", "FONT_CATEGORY \"Heading 2\"\nfont-size 20\n");
    std::filesystem::create_directories(folder.path() / "Plain");

    const Skin& own = m.FindSkin("Own");
    EXPECT_EQ(m.TextStyle(own, "heading 2").size, 20);
    EXPECT_EQ(m.TextStyle(own, 2).size, 20);
    EXPECT_EQ(&m.TextStyle(own, "normal"), &DefaultTextStyle());
    EXPECT_EQ(&m.TextStyle(own, "Heading 2"), &DefaultTextStyle());  // names match exactly

    // Plain uses default's file; even index 42 gives its size 10.
    const Skin& plain = m.FindSkin("Plain");  // no file of its own: default's
    EXPECT_EQ(m.TextStyle(plain, 0).size, 10);
    EXPECT_EQ(m.TextStyle(plain, 42).size, 10);
}

// ---- bitmaps ----

TEST_F(SkinManagerTest, DescriptionFramesAndReferences) {
    // Ten 40 × 40 frames give last_frame 9. FrameOffset is (padding_left, padding_top) = (3, 1).
    // ControlSize adds the side paddings, 40 + 3 + 4 wide and 40 + 1 + 2 high. "back" has no
    // description file, so it gets the table defaults and one whole-image frame.
    WritePng("default/knob.png", 40, 400, 0x00102030);
    WriteText("default/knob.txt", "frame_size 40 40\npadding 1 2 3 4\ntype button\n");
    WritePng("default/back.png", 40, 400, 0x00102030);

    Skin& skin = m.FindSkin("default");
    BitmapRef knob = m.GetBitmap(skin, "knob.bmp", 0);  // the extension is ignored
    ASSERT_TRUE(knob);
    EXPECT_EQ(knob->width, 40);
    EXPECT_EQ(knob->height, 400);
    EXPECT_EQ(knob->pixels[0], 0x00102030u);
    EXPECT_EQ(knob->path, Path("default/knob.png"));
    const BitmapDescription& d = knob->description;
    EXPECT_EQ(d.last_frame, 9);
    EXPECT_EQ(d.type, bitmap_type::kButton);
    EXPECT_EQ(d.FrameOffset(), (Point{3, 1}));
    EXPECT_EQ(d.ControlSize(), (Point{7 + 40, 3 + 40}));

    BitmapRef back = m.GetBitmap(skin, "back", 0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->description.frame_width, 40);
    EXPECT_EQ(back->description.frame_height, 400);
    EXPECT_EQ(back->description.last_frame, 0);
    EXPECT_EQ(back->description.segment_count, 5);  // the table's defaults
    EXPECT_EQ(back->description.range_end, 50);

    BitmapRef again = m.GetBitmap(skin, "knob", 0);
    // A repeat GetBitmap shares the cached object and adds a reference. A move keeps the count,
    // and at 0 the entry leaves the cache, so References gives -1.
    EXPECT_EQ(again.get(), knob.get());
    EXPECT_EQ(m.References(skin, "knob"), 2);
    again.reset();
    EXPECT_EQ(m.References(skin, "knob"), 1);
    BitmapRef moved = std::move(knob);
    EXPECT_EQ(m.References(skin, "knob"), 1);
    moved.reset();
    EXPECT_EQ(m.References(skin, "knob"), -1);  // deleted from the cache at 0
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(SkinManagerTest, ImagesMissingFromASkinComeFromDefault) {
    WritePng("default/led.png", 2, 2, 0x00FF0000);
    WritePng("Blue/led.png", 2, 2, 0x000000FF);
    WritePng("default/only_default.png", 1, 1, 0x0000FF00);
    // A name absent from Blue's folder loads from default's but is cached under Blue.
    Skin& blue = m.FindSkin("Blue");
    BitmapRef own = m.GetBitmap(blue, "led", 0);
    BitmapRef shared = m.GetBitmap(blue, "only_default", 0);
    ASSERT_TRUE(own && shared);
    EXPECT_EQ(own->pixels[0], 0x0000FFu);
    EXPECT_EQ(shared->pixels[0], 0x00FF00u);
    EXPECT_EQ(m.References(blue, "only_default"), 1);  // cached in the skin asked for
}

// The message names the asked name with .bmp appended. The repeat miss comes from the cached
// failure and adds no message.
TEST_F(SkinManagerTest, AMissingImageIsReportedOnceAndGivesNull) {
    Skin& skin = m.FindSkin("default");
    EXPECT_FALSE(m.GetBitmap(skin, "nothing", 0));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              "Error Loading Image.  Check this file exists: " + Path("default/nothing.bmp"));
    EXPECT_FALSE(m.GetBitmap(skin, "nothing", 0));  // the failure is cached
    EXPECT_EQ(messages.texts().size(), 1u);
}

TEST_F(SkinManagerTest, DamagedFilesFailCleanly) {
    WriteText("default/broken_png.png", "\x89PNG\r\n\x1a\n not really");
    WriteText("default/broken_bmp.bmp", "BM, then a header that is cut short");
    Skin& skin = m.FindSkin("default");

    EXPECT_FALSE(m.GetBitmap(skin, "broken_png", 0));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{
                                    "Error Loading Image.  Check this file exists: " +
                                    Path("default/broken_png.png")}));
    messages.clear();

    EXPECT_FALSE(m.GetBitmap(skin, "broken_bmp", 0));
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(messages.messages()[0].title, "Error");  // the reader's reason
    EXPECT_EQ(messages.messages()[0].text, "The bitmap file is truncated.");
    EXPECT_EQ(messages.messages()[1].text,
              "Error Loading Image.  Check this file exists: " + Path("default/broken_bmp.bmp"));
}

// A white mask pixel sets the top byte to 0xFF and keeps the colour. The key-coloured pixel
// becomes 0xFF000000. Plain's ignored line leaves its top byte 0.
TEST_F(SkinManagerTest, BitmapTransparencyFromMaskOrColourKey) {
    // "masked": white mask = transparent. "keyed": the pixel at (0, 0) is the colour key.
    Write("default/masked.bmp", OnePixelBmp(0x123456));
    Write("default/masked_mask.bmp", OnePixelBmp(0xFFFFFF));
    Write("default/keyed.bmp", OnePixelBmp(0x00FF00));
    WriteText("default/keyed.txt", "transparent_pixel 0 0\n");
    Write("default/plain.bmp", OnePixelBmp(0x00FF00));
    WriteText("default/plain.txt", "transparent_pixel 0\n");  // too few values: ignored

    Skin& skin = m.FindSkin("default");
    BitmapRef masked = m.GetBitmap(skin, "masked", 0);
    BitmapRef keyed = m.GetBitmap(skin, "keyed", 0);
    BitmapRef plain = m.GetBitmap(skin, "plain", 0);
    ASSERT_TRUE(masked && keyed && plain);
    EXPECT_EQ(masked->pixels[0], 0xFF123456u);
    EXPECT_EQ(keyed->pixels[0], 0xFF000000u);
    EXPECT_EQ(plain->pixels[0], 0x0000FF00u);
}

TEST_F(SkinManagerTest, GreyModeKeepsOneBytePerPixel) {
    // Pure red 255 becomes the grey byte 85, a third of 255.
    WritePng("default/shape.png", 2, 1, 0x00FF0000);
    Skin& skin = m.FindSkin("default");
    BitmapRef grey = m.GetBitmap(skin, "shape", 1);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->pixel_mode, 1);
    EXPECT_EQ(grey->grey, (std::vector<uint8_t>{85, 85}));
    EXPECT_TRUE(grey->pixels.empty());
}

// The record named knob.png wins over the white file Carried/knob.png. Its two 1-pixel frames come
// back as pixels 1 and 2, with the record's type. The raw record's pixels, top byte included, pass
// through, and its height becomes the frame height.
TEST_F(SkinManagerTest, PatchBitmapsAreFoundBeforeFiles) {
    WritePng("Carried/knob.png", 1, 1, 0x00FFFFFF);
    std::vector<std::unique_ptr<SkinInfo>> patch;
    patch.push_back(PatchSkin("Carried"));
    auto anim = std::make_unique<CAnimBitmap>();
    anim->name = "knob.png";
    const std::vector<uint32_t> frames = {0x00000001, 0x00000002};
    anim->png_data = EncodePng(1, 2, frames, true);
    anim->frame_width = 1;
    anim->frame_height = 1;
    anim->last_frame = 1;
    anim->type = bitmap_type::kSlider;
    patch.back()->AddBitmap(std::move(anim));
    auto raw = std::make_unique<CSkinBitmap>();  // an old record: raw pixels
    raw->name = "old";
    raw->width = 1;
    raw->height = 1;
    raw->raw_pixels = {0x80ABCDEF};
    patch.back()->AddBitmap(std::move(raw));
    m.AddPatchSkins(patch);

    Skin& skin = m.FindSkin("carried");
    {
        BitmapRef knob = m.GetBitmap(skin, "knob", 0);
        ASSERT_TRUE(knob);
        EXPECT_EQ(knob->pixels, (std::vector<uint32_t>{1, 2}));
        EXPECT_EQ(knob->description.type, bitmap_type::kSlider);
        EXPECT_EQ(knob->description.last_frame, 1);
        BitmapRef old = m.GetBitmap(skin, "old", 0);
        ASSERT_TRUE(old);
        EXPECT_EQ(old->pixels, (std::vector<uint32_t>{0x80ABCDEF}));
        EXPECT_EQ(old->description.frame_height, 1);
    }
    // Unlike file bitmaps, a patch bitmap stays cached at count 0, so a later GetBitmap still
    // finds it.
    EXPECT_EQ(m.References(skin, "knob"), 0);  // kept while the process lives
    EXPECT_TRUE(m.GetBitmap(skin, "knob", 0));
}

// ---- fonts and text ----

TEST_F(SkinManagerTest, FontCacheKeepsTheTenNewest) {
    // Eleven sizes pass through a cache of kCapacity, evicting size 1, the oldest. Entries are
    // keyed by family and size only, so a bold size-5 request gets the held plain font and adds
    // nothing.
    SkinFontInfo style = DefaultTextStyle();
    for (int size = 1; size <= 11; ++size) {
        style.size = size;
        m.GetFont(style);
    }
    EXPECT_EQ(m.fonts().size(), FontCache::kCapacity);
    EXPECT_FALSE(m.fonts().Contains("System", 1));  // the first one made went
    EXPECT_TRUE(m.fonts().Contains("System", 2));
    EXPECT_TRUE(m.fonts().Contains("System", 11));

    style.size = 5;
    style.flags = text_flag::kBold;  // same family and size: the cached font, whatever flags
    EXPECT_EQ(m.GetFont(style).flags(), 0);
    EXPECT_EQ(m.fonts().size(), FontCache::kCapacity);
}

TEST(SkinFonts, GenericFamiliesMapToFaces) {
    EXPECT_EQ(MappedFamily("serif"), "Times New Roman");
    EXPECT_EQ(MappedFamily("sans-serif"), "Arial");
    EXPECT_EQ(MappedFamily("cursive"), "Zapf-Chancery");
    EXPECT_EQ(MappedFamily("fantasy"), "Western");
    EXPECT_EQ(MappedFamily("monospace"), "Courier New");
    EXPECT_EQ(MappedFamily("Verdana"), "Verdana");
}

TEST_F(SkinManagerTest, TextIsMeasuredAndDrawnInItsBox) {
    if (platform::InstalledFontFamilies().empty()) GTEST_SKIP() << "no fonts installed";
    SkinFontInfo style = DefaultTextStyle();
    style.family = "sans-serif";
    style.size = 14;
    style.colour = 0x0000FF;  // red, as 0x00BBGGRR
    style.background_colour = 0x00FF00;

    const Font font = m.GetFont(style);
    EXPECT_GT(font.average_char_width(), 0);
    EXPECT_GE(font.average_char_height(), 14);
    const TextSize size = m.MeasureText(style, "Title");
    EXPECT_GT(size.width, 0);
    EXPECT_EQ(size.height, font.average_char_height());
    EXPECT_GT(m.MeasureText(style, "Title Title").width, size.width);

    ScratchTile tile;
    PaintContext pc(tile);
    pc.FillRect({0, 0, 128, 128}, 0x000000);
    // The box starts at tile (10, 10). Every non-black pixel must be pure red and inside it, with
    // a pixel of slack for anti-aliasing.
    pc.SetOrigin({10, 10});
    m.DrawTextAt(pc, style, "Title", {0, 0}, kTextLeft, false);
    pc.FlushCairo();
    // Red ink inside the measured box only (give or take an anti-aliased pixel); by name the
    // background stays.
    bool inked = false;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const uint32_t p = tile.row(y)[x] & 0xFFFFFF;
            if (p == 0) continue;
            EXPECT_EQ(p & 0x00FFFF, 0u) << x << "," << y;  // only red
            EXPECT_TRUE(x >= 9 && x <= 11 + size.width && y >= 10 && y < 10 + size.height)
                << x << "," << y;
            inked = true;
        }
    }
    EXPECT_TRUE(inked);

    // By category the style's background fills the text box.
    pc.FillRect({-10, -10, 118, 118}, 0x000000);
    m.DrawTextAt(pc, style, "Title", {0, 0}, kTextFromStyle, true);
    pc.FlushCairo();
    EXPECT_EQ(tile.row(10 + size.height - 1)[10] & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(tile.row(10 + size.height + 1)[10] & 0xFFFFFF, 0u);
}

// 8-bit texts are measured and drawn as the characters they stand for: the same pixels and
// width as the intended characters given to Cairo as UTF-8 in the same font.
TEST_F(SkinManagerTest, EightBitTextIsDrawnAsTheCharactersItStandsFor) {
    if (platform::InstalledFontFamilies().empty()) GTEST_SKIP() << "no fonts installed";
    SkinFontInfo style = DefaultTextStyle();
    style.family = "sans-serif";
    style.size = 14;
    style.colour = 0x0000FF;
    const Font font = m.GetFont(style);
    ASSERT_NE(font.face(), nullptr);
    struct Case {
        const char* text;  // as the patch holds it
        const char* utf8;  // the characters meant
    } cases[] = {
        {"Fr\xE9quence", "Fr\u00E9quence"},
        {"\x80 5", "\u20AC 5"},
        {"\x93Lead\x94 \x96 \x85", "\u201CLead\u201D \u2013 \u2026"},
    };
    // Each text is compared pixel by pixel with a Cairo reference in the same face, size and red
    // colour, its baseline at 2 + ascent. Its measured width must equal Cairo's advance rounded to
    // a whole pixel.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        ScratchTile drawn, expected;
        {
            PaintContext pc(drawn);
            pc.FillRect({0, 0, 128, 128}, 0x000000);
            m.DrawTextAt(pc, style, c.text, {2, 2}, kTextLeft, false);
            pc.FlushCairo();
        }
        double width = 0;
        {
            PaintContext pc(expected);
            pc.FillRect({0, 0, 128, 128}, 0x000000);
            cairo_t* cr = pc.cairo();
            cairo_set_source_rgb(cr, 1, 0, 0);
            cairo_set_font_face(cr, font.face());
            cairo_set_font_size(cr, font.size());
            cairo_move_to(cr, 2, 2 + font.ascent());
            cairo_show_text(cr, c.utf8);
            cairo_text_extents_t e;
            cairo_text_extents(cr, c.utf8, &e);
            width = e.x_advance;
            pc.FlushCairo();
        }
        int differing = 0;
        for (int y = 0; y < ScratchTile::kSize; ++y) {
            for (int x = 0; x < ScratchTile::kSize; ++x) {
                differing += (drawn.row(y)[x] & 0xFFFFFF) != (expected.row(y)[x] & 0xFFFFFF);
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(m.MeasureText(style, c.text).width, std::lround(width));
    }
}

}  // namespace
}  // namespace md
