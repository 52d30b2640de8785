// The "KeyBoard" module's panel: a piano keyboard drawn in its rectangle. A click on a key
// presses it, a drag across keys plays them in turn, releasing the button lets go. Each press
// and release goes to a key sink as the GUI notification kinds of the module's unit (3 key
// pressed, 4 key released, with the key number).
//
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>

#include "gui/visual_object.h"

namespace md {

class CUG;
class MdApplication;

class CMyKeyboard : public CPaintObject {
public:
    // Receives (kind, key): 3 pressed, 4 released.
    using KeySink = std::function<void(int kind, int key)>;
    static constexpr int kKeyPressed = 3;
    static constexpr int kKeyReleased = 4;
    static constexpr int kLowestKey = 36;  // the C two octaves below middle C
    static constexpr int kWhiteKeyWidth = 10;
    static constexpr int kBlackKeyWidth = 6;

    CMyKeyboard(CDocOb* object, const Rect& rect, KeySink sink);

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

    KeySink sink_;
    int pressed_ = -1;
};

// A sink that posts the keys to the unit built from `module` in the application's running
// engine (nothing while no engine runs, or when the module has no unit).
CMyKeyboard::KeySink EngineKeySink(const CUG& module, MdApplication& app);

}  // namespace md
