// The scrolling area of a sub-panel: which bars show for each "Scroll Bars" choice, what is
// painted where (the content moved by the scroll, the bars plain or from the skin), and the
// mouse on the bars and on the content inside a scrolled area.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/panel_objects.h"
#include "gui/image_codec.h"
#include "gui/layout_objects.h"
#include "gui/panel_view.h"
#include "gui/skin_manager.h"
#include "platform/fixtures/temp_folder.h"
#include "support/message_capture.h"

namespace md {
namespace {

// Each pixel (x, y) of the content is the colour (x << 9) | y: every pixel differs, and none
// is a colour the bars use.
uint32_t ContentColour(int x, int y) {
    return (static_cast<uint32_t>(x) << 9) | static_cast<uint32_t>(y);
}

class Numbered : public CPaintObject {
public:
    explicit Numbered(const Rect& r) : CPaintObject(nullptr, r) {}
    void Paint(PaintContext& pc) override {
        const Rect c = Intersection(pc.ClipBox(), {0, 0, width(), height()});
        for (int y = c.top; y < c.bottom; ++y) {
            for (int x = c.left; x < c.right; ++x) *pc.PixelAt(x, y) = ContentColour(x, y);
        }
        pc.PixelsChanged();
        PaintChildren(pc);
    }
};

// A control inside the content: records what reaches it, takes the capture and the focus.
class Recorder : public CPaintObject {
public:
    explicit Recorder(const Rect& r) : CPaintObject(nullptr, r) {}
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned) override {
        Log("down", p);
        TakeCapture();
        TakeFocus();
    }
    void OnMouseMove(Point p, unsigned) override { Log("move", p); }
    void OnButtonUp(Point p, unsigned) override {
        Log("up", p);
        ReleaseCapture();
    }
    void OnKeyDown(const platform::KeyEvent& k) override {
        log.push_back("key " + std::to_string(static_cast<int>(k.character)));
    }
    std::vector<std::string> log;

private:
    void Log(const char* what, Point p) {
        log.push_back(std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
};

// A 300 × 200 view with a scrolling area at (50, 40), 100 × 80, showing numbered content.
struct ScrollArea : ::testing::Test {
    static constexpr Rect kArea{50, 40, 150, 120};

    PanelView view{nullptr, 300, 200};
    ScrollDecorator* area = nullptr;

    ScrollArea() {
        SkinManager::ResetForTests();
        SkinManager::Instance().set_root(folder.path().string());
    }
    ~ScrollArea() override {
        view.DeleteChildren();
        SkinManager::ResetForTests();
    }
    // The area with content of `w` × `h`; returns the content.
    CVisualOb* Make(ScrollDecorator::Bars bars, int w, int h) {
        view.DeleteChildren();
        auto made = std::make_unique<ScrollDecorator>(kArea, bars);
        made->SetContent(std::make_unique<Numbered>(Rect{0, 0, w, h}));
        area = static_cast<ScrollDecorator*>(view.AddChild(std::move(made)));
        return area->content();
    }
    uint32_t At(const std::vector<uint32_t>& image, int x, int y) const {
        return image[static_cast<size_t>(y) * view.width() + x];
    }
    // A press, a move and a release in view coordinates, as the window sends them.
    void Drag(Point from, Point to) {
        view.OnButtonDown(from.x, from.y, 0);
        view.OnMouseMove(to.x, to.y, 0);
        view.OnButtonUp(to.x, to.y, 0);
    }
    static Point Centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // Own coordinates of the area into view coordinates.
    static Point InView(Point p) { return {p.x + kArea.left, p.y + kArea.top}; }

    test::TempFolder folder;
    test::MessageCapture messages;
};

TEST_F(ScrollArea, EachChoiceShowsItsBarsAndTheRangeLeavesRoomForThem) {
    using B = ScrollDecorator::Bars;
    constexpr int t = ScrollDecorator::kBarSize;
    struct Case {
        const char* what;
        B bars;
        int w, h;
        bool vertical, horizontal;
        Point max;
    };
    const Case cases[] = {
        {"auto, content fits", B::kAuto, 100, 80, false, false, {0, 0}},
        {"auto, taller", B::kAuto, 80, 200, true, false, {0, 120}},
        {"auto, wider", B::kAuto, 300, 60, false, true, {200, 0}},
        // The vertical bar takes width the content then lacks: both bars.
        {"auto, taller and as wide", B::kAuto, 100, 200, true, true, {t, 120 + t}},
        // The horizontal bar takes height: the content is then taller than what shows.
        {"auto, wider and nearly as high", B::kAuto, 300, 75, true, true, {200 + t, 75 - 80 + t}},
        {"none, larger", B::kNone, 300, 300, false, false, {0, 0}},
        {"enable, smaller", B::kEnable, 20, 20, true, true, {0, 0}},
        {"enable, larger", B::kEnable, 300, 300, true, true, {200 + t, 220 + t}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.bars, c.w, c.h);
        EXPECT_EQ(!IsEmpty(area->VerticalBar().bar), c.vertical);
        EXPECT_EQ(!IsEmpty(area->HorizontalBar().bar), c.horizontal);
        EXPECT_EQ(area->ChildArea(),
                  (Rect{0, 0, 100 - (c.vertical ? t : 0), 80 - (c.horizontal ? t : 0)}));
        EXPECT_EQ(area->MaxScroll(), c.max);
        area->ScrollTo({1000, 1000});
        EXPECT_EQ(area->origin_offset(), c.max) << "scrolls to the end and no further";
    }
}

TEST_F(ScrollArea, TheStoredChoiceReachesTheSubPanel) {
    EXPECT_EQ(ScrollDecorator::BarsFromSetting(0), ScrollDecorator::Bars::kAuto);
    EXPECT_EQ(ScrollDecorator::BarsFromSetting(1), ScrollDecorator::Bars::kNone);
    EXPECT_EQ(ScrollDecorator::BarsFromSetting(2), ScrollDecorator::Bars::kEnable);
    EXPECT_EQ(ScrollDecorator::BarsFromSetting(3), ScrollDecorator::Bars::kAuto)
        << "files from before the choice store 3";

    CContainer outer;
    auto inner = std::make_unique<CContainer>();
    inner->set_title("Inner");
    inner->panel_rect = {0, 0, 400, 300};
    outer.AddChild(std::move(inner));
    auto portal = std::make_unique<CPortal>();
    portal->text = "Inner";
    portal->panel_rect = {10, 10, 110, 90};
    portal->setting = 1;
    CPortal* p = static_cast<CPortal*>(outer.AddChild(std::move(portal)));
    for (const auto& [setting, bars] : {std::pair{1, ScrollDecorator::Bars::kNone},
                                        std::pair{2, ScrollDecorator::Bars::kEnable}}) {
        p->setting = setting;
        PanelView shown(&outer, 200, 200);
        shown.BuildPanel();
        CPortalWnd* wnd = nullptr;
        for (const auto& c : shown.content()->children()) {
            if (auto* w = dynamic_cast<CPortalWnd*>(c.get())) wnd = w;
        }
        ASSERT_NE(wnd, nullptr);
        EXPECT_EQ(wnd->scroller()->bars(), bars);
        EXPECT_EQ(wnd->scroller()->content()->rect(), (Rect{0, 0, 400, 300}));
    }
}

// The content shows moved by the scroll and only inside the area left by the bars; the thumb
// drawn where its position says; arrows, track and thumb scroll as they should.
TEST_F(ScrollArea, TheBarsScrollByArrowTrackAndThumbAndTheContentFollows) {
    Make(ScrollDecorator::Bars::kAuto, 80, 400);  // a vertical bar only: 320 to scroll
    const Rect shown = area->ChildArea();
    ASSERT_EQ(shown, (Rect{0, 0, 100 - ScrollDecorator::kBarSize, 80}));

    const auto check_content = [&](int offset) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        const std::vector<uint32_t> image = view.Render();
        for (Point p : {Point{0, 0}, Point{79, 0}, Point{40, 79}, Point{79, 79}}) {
            const Point v = InView(p);
            EXPECT_EQ(At(image, v.x, v.y), ContentColour(p.x, p.y + offset));
        }
        // Nothing of the content outside the area: the view's colour around it, the bar's
        // right of it.
        EXPECT_EQ(At(image, kArea.left - 1, kArea.top + 10), kWindowColour);
        EXPECT_EQ(At(image, kArea.left + 10, kArea.bottom), kWindowColour);
        const ScrollDecorator::BarParts bar = area->VerticalBar();
        for (int y = bar.bar.top; y < bar.bar.bottom; ++y) {
            const uint32_t c = At(image, kArea.left + bar.bar.left + 5, kArea.top + y);
            EXPECT_GE(c, 0x400000u) << "a bar colour, not the content's, at y " << y;
        }
        // The thumb's inside is the thumb colour; the track beside it isn't.
        const Point thumb = InView(Centre(bar.thumb));
        EXPECT_EQ(At(image, thumb.x, thumb.y), 0xA8A8A8u);
        return bar;
    };

    ScrollDecorator::BarParts bar = check_content(0);
    EXPECT_EQ(bar.thumb.top, bar.track.top);
    const int track = bar.track.bottom - bar.track.top;
    const int thumb = bar.thumb.bottom - bar.thumb.top;
    EXPECT_EQ(thumb, track * 80 / 400) << "as long as the part shown is of the whole";

    Drag(InView(Centre(bar.more)), InView(Centre(bar.more)));
    EXPECT_EQ(area->origin_offset().y, ScrollDecorator::kLineStep);
    Drag(InView(Centre(bar.less)), InView(Centre(bar.less)));
    EXPECT_EQ(area->origin_offset().y, 0);

    // A click on the track below the thumb pages by the height shown, less a line.
    Drag(InView({bar.track.left + 5, bar.track.bottom - 2}),
         InView({bar.track.left + 5, bar.track.bottom - 2}));
    EXPECT_EQ(area->origin_offset().y, 80 - ScrollDecorator::kLineStep);
    area->ScrollTo({0, 0});

    // The thumb dragged by d pixels scrolls by d × range / (track - thumb).
    bar = area->VerticalBar();
    const Point grab = InView(Centre(bar.thumb));
    view.OnButtonDown(grab.x, grab.y, 0);
    EXPECT_EQ(view.captured(), area);
    view.OnMouseMove(grab.x + 30, grab.y + 20, 0);  // sideways makes no difference
    const int expected = (20 * 320 + (track - thumb) / 2) / (track - thumb);
    EXPECT_EQ(area->origin_offset().y, expected);
    bar = check_content(expected);
    EXPECT_EQ(bar.thumb.top, bar.track.top + 20);
    view.OnMouseMove(grab.x, grab.y + 500, 0);
    EXPECT_EQ(area->origin_offset().y, 320) << "beyond the track's end: the end";
    view.OnButtonUp(grab.x, grab.y + 500, 0);
    EXPECT_EQ(view.captured(), nullptr);
    view.OnMouseMove(grab.x, grab.y, 0);
    EXPECT_EQ(area->origin_offset().y, 320) << "released: the thumb no longer follows";
    check_content(320);

    // The wheel still scrolls.
    const Point middle = InView({40, 40});
    view.OnWheel(middle.x, middle.y, 1, 0);
    EXPECT_EQ(area->origin_offset().y, 320 - 24);
}

// A control in scrolled content gets points in its own coordinates, keeps the capture through
// a drag and the focus for keys; a click on the bar over content hidden under it is the bar's.
TEST_F(ScrollArea, AControlInScrolledContentGetsItsOwnPointsCaptureAndFocus) {
    CVisualOb* content = Make(ScrollDecorator::Bars::kAuto, 300, 400);
    auto* control = static_cast<Recorder*>(
        content->AddChild(std::make_unique<Recorder>(Rect{100, 200, 160, 260})));
    area->ScrollTo({80, 170});
    // The control's (10, 5) shows at the area's (100 + 10 - 80, 200 + 5 - 170).
    const Point at = InView({30, 35});
    view.OnButtonDown(at.x, at.y, 0);
    EXPECT_EQ(view.captured(), control);
    EXPECT_EQ(view.focus(), control);
    view.OnMouseMove(at.x + 100, at.y - 50, 0);  // out of the area: still the control's
    view.OnButtonUp(at.x + 100, at.y - 50, 0);
    view.OnKeyDown(platform::KeyEvent{U'a'});
    EXPECT_EQ(control->log,
              (std::vector<std::string>{"down 10,5", "move 110,-45", "up 110,-45", "key 97"}));

    // What shows of it, in the view: cut to the area; nothing while the area is hidden.
    EXPECT_EQ(control->VisibleInView({0, 0, 60, 60}),
              (Rect{kArea.left + 20, kArea.top + 30, kArea.left + 80, kArea.top + 66}));
    area->SetVisible(false);
    EXPECT_TRUE(IsEmpty(control->VisibleInView({0, 0, 60, 60})));
    area->SetVisible(true);

    // Scrolled so the control lies under the vertical bar: the bar takes the click.
    control->log.clear();
    const ScrollDecorator::BarParts bar = area->VerticalBar();
    ASSERT_FALSE(IsEmpty(bar.bar));
    // Its right edge at the area's right, its top 50 down: (55, 3) of the area's bar, the end
    // arrow, lies over the control.
    area->ScrollTo({100 + 60 - bar.bar.right, 150});
    ASSERT_TRUE(Contains(area->VerticalBar().more, {bar.bar.left + 3, 55}));
    const Point on_bar = InView({bar.bar.left + 3, 55});
    ASSERT_EQ(control->VisibleInView({0, 0, control->width(), control->height()}).right,
              kArea.left + bar.bar.left)
        << "the part under the bar doesn't show";
    const int before = area->origin_offset().y;
    view.OnButtonDown(on_bar.x, on_bar.y, 0);
    view.OnButtonUp(on_bar.x, on_bar.y, 0);
    EXPECT_TRUE(control->log.empty());
    EXPECT_NE(area->origin_offset().y, before) << "the click paged the content";
}

// A skin with bar images draws the bars from their frames: the track's frame repeated, the
// arrows' frames at the ends; its frame width is the bar's thickness.
TEST_F(ScrollArea, BarsComeFromTheSkinsImagesWhereItHasThem) {
    // "scroll_v": four opaque frames of 10 × 12, each pixel numbered by frame, x and y.
    std::vector<uint32_t> pixels;
    const auto colour = [](int frame, int x, int y) {
        return 0x800000u + (static_cast<uint32_t>(frame) << 16) + (static_cast<uint32_t>(x) << 8) +
               static_cast<uint32_t>(y);
    };
    for (int frame = 0; frame < 4; ++frame) {
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 10; ++x) pixels.push_back(colour(frame, x, y));
        }
    }
    const std::filesystem::path skin = folder.path() / "default";
    std::filesystem::create_directories(skin);
    const std::vector<uint8_t> png = EncodePng(10, 48, pixels, true);
    std::ofstream(skin / "scroll_v.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::ofstream(skin / "scroll_v.txt") << "frame_size 10 12\n";

    Make(ScrollDecorator::Bars::kAuto, 80, 400);
    const ScrollDecorator::BarParts bar = area->VerticalBar();
    EXPECT_EQ(bar.bar, (Rect{90, 0, 100, 80})) << "as thick as the image's frame";
    EXPECT_EQ(bar.less, (Rect{90, 0, 100, 12}));
    EXPECT_EQ(bar.more, (Rect{90, 68, 100, 80}));
    area->ScrollTo({0, 160});  // the thumb in the middle of the track
    const ScrollDecorator::BarParts moved = area->VerticalBar();
    const std::vector<uint32_t> image = view.Render();
    const auto at = [&](int x, int y) { return At(image, kArea.left + x, kArea.top + y); };
    EXPECT_EQ(at(93, 4), colour(2, 3, 4)) << "the start arrow";
    EXPECT_EQ(at(93, 70), colour(3, 3, 2)) << "the end arrow";
    EXPECT_EQ(at(91, moved.thumb.top), colour(1, 1, 0)) << "the thumb's top half";
    EXPECT_EQ(at(91, moved.thumb.bottom - 1), colour(1, 1, 11)) << "the thumb's bottom half";
    EXPECT_EQ(at(91, moved.track.top + 1), colour(0, 1, 1)) << "the track's frame";
    EXPECT_EQ(at(91, moved.track.top + 12 + 3), colour(0, 1, 3)) << "repeated along the track";
    EXPECT_TRUE(messages.texts().empty());
}

}  // namespace
}  // namespace md
