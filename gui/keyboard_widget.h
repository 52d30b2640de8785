// The "KeyBoard" module's panel: a piano keyboard drawn in its rectangle. A click on a key
// presses it, a drag across keys plays them in turn, releasing the button lets go. Each press
// and release is a GUI notification for the module's unit (3 key pressed, 4 key released,
// with the key number), sent through the panel's host.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>

#include "gui/visual_object.h"

namespace md {

class CUG;

class CMyKeyboard : public CPaintObject {
public:
    // Receives (kind, key): 3 pressed, 4 released. Without one the keys go to the unit of
    // the module (`object`) through the host of the view the keyboard lies in.
    using KeySink = std::function<void(int kind, int key)>;
    static constexpr int kKeyPressed = 3;
    static constexpr int kKeyReleased = 4;
    static constexpr int kLowestKey = 36;  // the C two octaves below middle C
    static constexpr int kWhiteKeyWidth = 10;
    static constexpr int kBlackKeyWidth = 6;

    CMyKeyboard(CDocOb* object, const Rect& rect, KeySink sink = {});
    // A key still held (the editor closed or the panel rebuilt under the mouse) is released,
    // so its note doesn't hang.
    ~CMyKeyboard() override;

    // The key at a point (own coordinates); -1 outside the keys. Black keys lie over the upper
    // part of the white ones, so they are tested first.
    int KeyAt(Point p) const;
    // The key held by the mouse; -1 none.
    int pressed() const { return pressed_; }

    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnMouseMove(Point p, unsigned modifiers) override;
    void OnButtonUp(Point p, unsigned modifiers) override;

private:
    int WhiteKeyCount() const;
    int BlackKeyHeight() const { return height() * 3 / 5; }
    // The key of white key i (0 = kLowestKey), and the black key after it (-1 when none).
    static int WhiteKey(int i);
    static int BlackKeyAfter(int i);
    void Press(int key);
    void Send(int kind, int key);

    KeySink sink_;
    int pressed_ = -1;
};

}  // namespace md
