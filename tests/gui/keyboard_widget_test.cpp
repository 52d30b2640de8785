// The "KeyBoard" panel: which key lies under a point, the notifications a click, a drag across
// keys and a release send, and the pressed key drawn lit.
#include "gui/keyboard_widget.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "gui/paint_context.h"

namespace md {
namespace {

using Sent = std::vector<std::pair<int, int>>;  // (kind, key)

// Two octaves from C (key 36): 14 white keys of 10 pixels, black keys over the top 30 rows.
struct KeyboardRig {
    KeyboardRig()
        : keys(nullptr, Rect{0, 0, 140, 50}, [this](int kind, int key) { sent.push_back({kind, key}); }) {}
    Sent sent;
    CMyKeyboard keys;
};

TEST(KeyboardWidget, KeyUnderAPoint) {
    struct Case {
        Point p;
        int key;
    };
    const Case cases[] = {
        {{5, 45}, 36},    // C, below the black keys
        {{5, 10}, 36},    // C, left of C#
        {{8, 10}, 37},    // C# over C's right edge
        {{12, 10}, 37},   // C# over D's left edge
        {{15, 10}, 38},   // D between the black keys
        {{25, 10}, 40},   // E: no black key after it
        {{31, 10}, 41},   // F: no black key before it
        {{61, 10}, 46},   // A# over B's left edge
        {{139, 45}, 59},  // the last white key, B
        {{139, 10}, 59},  // no black key beyond the last white one
        {{140, 45}, -1},
        {{-1, 45}, -1},
        {{5, 50}, -1},
    };
    KeyboardRig r;
    for (const Case& c : cases) {
        EXPECT_EQ(r.keys.KeyAt(c.p), c.key) << c.p.x << "," << c.p.y;
    }
}

TEST(KeyboardWidget, ClickDragAndReleasePlayKeysInTurn) {
    KeyboardRig r;
    r.keys.OnButtonDown({5, 45}, 0);
    r.keys.OnMouseMove({7, 40}, 0);    // still C: nothing
    r.keys.OnMouseMove({15, 45}, 0);   // onto D
    r.keys.OnMouseMove({200, 45}, 0);  // off the keys: D stays held
    EXPECT_EQ(r.keys.pressed(), 38);
    r.keys.OnButtonUp({200, 45}, 0);
    r.keys.OnMouseMove({25, 45}, 0);  // no button: nothing
    const Sent expected = {{3, 36}, {4, 36}, {3, 38}, {4, 38}};
    EXPECT_EQ(r.sent, expected);
    EXPECT_EQ(r.keys.pressed(), -1);

    r.sent.clear();
    r.keys.OnButtonDown({300, 10}, 0);  // beside the keys
    r.keys.OnButtonUp({300, 10}, 0);
    EXPECT_TRUE(r.sent.empty());
}

TEST(KeyboardWidget, AKeyHeldWhenThePanelGoesIsReleased) {
    Sent sent;
    {
        CMyKeyboard keys(nullptr, Rect{0, 0, 140, 50},
                         [&sent](int kind, int key) { sent.push_back({kind, key}); });
        keys.OnButtonDown({15, 45}, 0);
    }  // the editor closed with the button still down
    EXPECT_EQ(sent, (Sent{{3, 38}, {4, 38}}));
}

TEST(KeyboardWidget, PressedKeyIsDrawnLit) {
    KeyboardRig r;
    ScratchTile tile;
    auto paint = [&] {
        PaintContext pc(tile);
        r.keys.Paint(pc);
    };
    paint();
    EXPECT_EQ(tile.row(45)[15] & 0xFFFFFF, 0xFFFFFFu) << "D, up";
    EXPECT_EQ(tile.row(10)[10] & 0xFFFFFF, 0x000000u) << "C#, up";
    r.keys.OnButtonDown({15, 45}, 0);
    paint();
    EXPECT_NE(tile.row(45)[15] & 0xFFFFFF, 0xFFFFFFu) << "D, held";
    EXPECT_EQ(tile.row(45)[25] & 0xFFFFFF, 0xFFFFFFu) << "E, up";
    EXPECT_EQ(tile.row(10)[10] & 0xFFFFFF, 0x000000u) << "C#, up";
}

}  // namespace
}  // namespace md
