// The panel view: tiles, stacking, hit-testing, input routing, the context menu and tooltips,
// with plain coloured objects standing in for controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/container.h"
#include "gui/panel_view.h"

namespace md {
namespace {

// A rectangle of one colour that records the input it gets.
class Swatch : public CPaintObject {
public:
    // With takes_mouse false the swatch still paints but reports that it accepts no mouse input.
    Swatch(const Rect& r, uint32_t colour, bool takes_mouse = true)
        : CPaintObject(nullptr, r), colour_(colour), takes_mouse_(takes_mouse) {}
    // The fill uses the swatch's own coordinates from (0, 0). Children are painted afterwards, so
    // they cover it.
    void Paint(PaintContext& pc) override {
        pc.FillRect({0, 0, width(), height()}, colour_);
        PaintChildren(pc);
    }
    bool AcceptsMouse() const override { return takes_mouse_; }
    // With `drags` set, the press takes the capture, so the later moves and the release come here
    // wherever the pointer goes.
    void OnButtonDown(Point p, unsigned) override {
        log.push_back("down " + std::to_string(p.x) + "," + std::to_string(p.y));
        if (drags) TakeCapture();
    }
    void OnButtonUp(Point p, unsigned) override {
        log.push_back("up " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnMouseMove(Point p, unsigned) override {
        log.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnKeyDown(const platform::KeyEvent& k) override {
        log.push_back("key " + std::to_string(static_cast<int>(k.character)));
    }
    void OnChar(char32_t c) override { log.push_back("char " + std::to_string(static_cast<int>(c))); }
    // Command 777 is what the context-menu test runs back through the view.
    void AddMenuItems(std::vector<platform::MenuItem>& items) override {
        items.push_back({"Swatch item", 777});
    }
    void OnCommand(int command, Point p) override {
        log.push_back("command " + std::to_string(command) + " at " + std::to_string(p.x) + "," +
                      std::to_string(p.y));
    }
    // Always answers, but the view shows it only once the kHasHint flag is set.
    std::string HintText() const override { return "swatch hint"; }

    std::vector<std::string> log;
    bool drags = false;

private:
    uint32_t colour_;
    bool takes_mouse_;
};

// A 300 × 200 view with no container behind it, so only the swatches the tests add are in it.
struct ViewFixture : ::testing::Test {
    PanelView view{nullptr, 300, 200};

    // AddChild hands back a base pointer to the object it took ownership of; the cast is valid
    // because that object is a Swatch.
    Swatch* Add(const Rect& r, uint32_t colour, bool takes_mouse = true) {
        return static_cast<Swatch*>(view.AddChild(std::make_unique<Swatch>(r, colour, takes_mouse)));
    }
    // Rendered images are row-major with the view's width as the stride.
    uint32_t PixelAt(const std::vector<uint32_t>& image, int x, int y) const {
        return image[static_cast<size_t>(y) * view.width() + x];
    }
};

// The clip box (130, 5)–(300, 140) starts the tiles at 128 and 4, the multiples of four at or
// below its corner. They step by 128, giving 256 and 132. The parts handed on add up to exactly
// 170 × 135 pixels.
TEST_F(ViewFixture, TilesStartOnMultiplesOfFourAndStepByTheTileSize) {
    PanelView wide(nullptr, 400, 300);
    std::set<std::pair<int, int>> origins;
    int pixels = 0;
    wide.PaintArea({130, 5, 300, 140}, [&](const ScratchTile&, const Rect& part, int x, int y) {
        origins.emplace(x - part.left, y - part.top);
        pixels += (part.right - part.left) * (part.bottom - part.top);
    });
    const std::set<std::pair<int, int>> expected{{128, 4}, {256, 4}, {128, 132}, {256, 132}};
    EXPECT_EQ(origins, expected);
    EXPECT_EQ(pixels, 170 * 135) << "exactly the clip box is handed on";
}

// The cut lines at 131 and 77 fall inside tiles rather than on their edges, so the pieces must
// still join without gaps or overlaps.
TEST_F(ViewFixture, AnAreaPaintedInPiecesEqualsTheWholeRender) {
    Add({10, 10, 200, 150}, 0x112233);
    Add({150, 100, 290, 190}, 0x445566);
    const std::vector<uint32_t> whole = view.Render();
    std::vector<uint32_t> pieces(whole.size(), 0);
    for (const Rect& r : {Rect{0, 0, 131, 77}, Rect{131, 0, 300, 77}, Rect{0, 77, 300, 200}}) {
        // `x` and `y` are the view position of the part's top-left corner, while tile rows are
        // indexed in the tile's own terms.
        view.PaintArea(r, [&](const ScratchTile& tile, const Rect& part, int x, int y) {
            for (int row = part.top; row < part.bottom; ++row) {
                std::copy(tile.row(row) + part.left, tile.row(row) + part.right,
                          pieces.begin() + (y + row - part.top) * 300 + x);
            }
        });
    }
    EXPECT_EQ(pieces, whole);
}

// AddChildOnTop puts the new child first, and the first child paints last and is hit first. The
// upper swatch starts at (50, 50), so a click at (75, 75) reaches it as (25, 25).
TEST_F(ViewFixture, TheEarlierOfTwoOverlappingChildrenIsOnTopAndTakesTheClick) {
    Swatch* lower = Add({0, 0, 100, 100}, 0x0000FF);
    Swatch* upper = static_cast<Swatch*>(
        view.AddChildOnTop(std::make_unique<Swatch>(Rect{50, 50, 150, 150}, 0xFF0000)));
    const std::vector<uint32_t> image = view.Render();
    EXPECT_EQ(PixelAt(image, 75, 75), 0xFF0000u) << "the first child paints last";
    EXPECT_EQ(PixelAt(image, 25, 25), 0x0000FFu);
    EXPECT_EQ(PixelAt(image, 250, 180), kWindowColour);

    view.OnButtonDown(75, 75, 0);
    EXPECT_EQ(upper->log, std::vector<std::string>{"down 25,25"}) << "points arrive in own terms";
    EXPECT_TRUE(lower->log.empty());
    view.OnButtonDown(25, 25, 0);
    EXPECT_EQ(lower->log, std::vector<std::string>{"down 25,25"});
}

// The group sits at (20, 20) and its child at (10, 10) inside it, so view point (40, 40) reaches
// the child as (10, 10). Point (150, 100) hits only the group's empty area and falls through to
// the full-view swatch below.
TEST_F(ViewFixture, AGroupLetsClicksThroughItsEmptyAreaButPassesThemToItsChildren) {
    Swatch* below = Add({0, 0, 300, 200}, 0x101010);
    auto group = std::make_unique<CGroup>(nullptr, Rect{20, 20, 220, 120});
    Swatch* inside =
        static_cast<Swatch*>(group->AddChild(std::make_unique<Swatch>(Rect{10, 10, 50, 50}, 0x808080)));
    view.AddChildOnTop(std::move(group));

    view.OnButtonDown(40, 40, 0);  // on the group's child
    EXPECT_EQ(inside->log, std::vector<std::string>{"down 10,10"});
    view.OnButtonDown(150, 100, 0);  // the group's empty area
    EXPECT_EQ(below->log, std::vector<std::string>{"down 150,100"});
    EXPECT_NE(view.HitTest({150, 100}, true), below) << "the innermost object is the group";
}

// The knob sits at (100, 100), so the press at (110, 120) arrives as (10, 20). The captured move
// to (10, 10) arrives as (-90, -90), and the release at (10, 5) as (-90, -95). The move after the
// release goes nowhere.
TEST_F(ViewFixture, ADragGoesToTheCapturingObjectUntilTheButtonIsReleased) {
    Swatch* knob = Add({100, 100, 140, 140}, 0x777777);
    knob->drags = true;
    Swatch* other = Add({0, 0, 50, 50}, 0x555555);
    view.OnMouseMove(10, 10, 0);  // nothing captured: moves go nowhere
    view.OnButtonDown(110, 120, 0);
    EXPECT_EQ(view.captured(), knob);
    view.OnMouseMove(10, 10, 0);  // over another object, still the knob's
    view.OnButtonUp(10, 5, 0);
    EXPECT_EQ(view.captured(), nullptr);
    view.OnMouseMove(10, 10, 0);
    EXPECT_EQ(knob->log, (std::vector<std::string>{"down 10,20", "move -90,-90", "up -90,-95"}));
    EXPECT_TRUE(other->log.empty());
}

// DeleteChildren must clear both the capture and the focus, so the button-up and key events that
// follow find no object to deliver to.
TEST_F(ViewFixture, DestroyingTheCapturedOrFocusedObjectLeavesNoReference) {
    Swatch* knob = Add({0, 0, 40, 40}, 0x777777);
    knob->drags = true;
    view.OnButtonDown(5, 5, 0);
    knob->TakeFocus();
    view.DeleteChildren();
    EXPECT_EQ(view.captured(), nullptr);
    EXPECT_EQ(view.focus(), nullptr);
    view.OnButtonUp(5, 5, 0);  // must not reach the destroyed object
    view.OnKeyDown({U'a', platform::NamedKey::None, 0});
}

// 120 is 'x'. A focused object gets OnKeyDown followed by OnChar for the same key.
TEST_F(ViewFixture, KeysGoToTheFocusAndCharactersOnlyToAFocusedObject) {
    Swatch* field = Add({0, 0, 40, 40}, 0x777777);
    view.OnKeyDown({U'x', platform::NamedKey::None, 0});
    EXPECT_TRUE(field->log.empty()) << "no content and no focus: the key goes nowhere";
    field->TakeFocus();
    view.OnKeyDown({U'x', platform::NamedKey::None, 0});
    EXPECT_EQ(field->log, (std::vector<std::string>{"key 120", "char 120"}));
}

// Empty space gives no items until an about text is set. After that, objects' items are followed
// by an empty-text separator and "About...", and empty space offers "About..." alone.
TEST_F(ViewFixture, TheContextMenuOffersAboutOnlyWithAnAboutText) {
    Swatch* s = Add({0, 0, 100, 100}, 0x777777);
    auto texts = [](const std::vector<platform::MenuItem>& items) {
        std::vector<std::string> t;
        for (const auto& i : items) t.push_back(i.text);
        return t;
    };
    EXPECT_EQ(texts(view.MenuItemsAt(10, 10)), std::vector<std::string>{"Swatch item"});
    EXPECT_TRUE(view.MenuItemsAt(200, 150).empty());
    view.set_about_text("A patch\nby someone");
    EXPECT_EQ(texts(view.MenuItemsAt(10, 20)),
              (std::vector<std::string>{"Swatch item", "", "About..."}));
    const auto items = view.MenuItemsAt(200, 150);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].command, PanelView::kAboutCommand);

    // Opening the menu at (10, 20) records that point, and RunMenuCommand passes it to the object
    // together with the command.
    view.MenuItemsAt(10, 20);
    view.RunMenuCommand(777);
    EXPECT_EQ(s->log, std::vector<std::string>{"command 777 at 10,20"})
        << "the command gets the point where the menu opened";
}

TEST_F(ViewFixture, TooltipsComeFromObjectsThatSayTheyHaveOne) {
    Swatch* s = Add({0, 0, 100, 100}, 0x777777);
    EXPECT_EQ(view.TooltipAt(10, 10), "");
    s->set_flags(s->flags() | display_flag::kHasHint);
    EXPECT_EQ(view.TooltipAt(10, 10), "swatch hint");
    EXPECT_EQ(view.TooltipAt(150, 150), "");
    EXPECT_EQ(view.TooltipAt(-5, 10), "") << "outside the view";
}

// The counter covers (200, 150)–(240, 190). Clip (0, 0)–(100, 100) misses it, and (210, 160)–(220,
// 170) overlaps it, so it is painted exactly once.
TEST_F(ViewFixture, AnObjectOutsideTheClipIsNotPainted) {
    // A child that counts its paints.
    struct Counter : CPaintObject {
        using CPaintObject::CPaintObject;
        void Paint(PaintContext&) override { ++paints; }
        int paints = 0;
    };
    auto* c = static_cast<Counter*>(view.AddChild(std::make_unique<Counter>(nullptr, Rect{200, 150, 240, 190})));
    view.PaintArea({0, 0, 100, 100}, [](const ScratchTile&, const Rect&, int, int) {});
    EXPECT_EQ(c->paints, 0);
    view.PaintArea({210, 160, 220, 170}, [](const ScratchTile&, const Rect&, int, int) {});
    EXPECT_EQ(c->paints, 1);
}

}  // namespace
}  // namespace md
