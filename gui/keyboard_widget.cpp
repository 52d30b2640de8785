/*
 * Draws a piano keyboard of white keys with the black keys over their boundaries, maps the pointer
 * to a note number, and holds at most one pressed key. Press is the only place the held key
 * changes, so each press notice is followed by a release, even when the widget is destroyed while
 * a key is held. Notices go to the sink function if one was given, otherwise to the panel host for
 * the module behind the widget. Pressing takes the mouse capture, dragging moves the held key, and
 * releasing frees it.
 */
#include "gui/keyboard_widget.h"

#include <algorithm>

#include "document/module.h"
#include "gui/paint_context.h"
#include "gui/panel_host.h"
#include "gui/panel_view.h"

namespace md {

namespace {

constexpr int kOctave[7] = {0, 2, 4, 5, 7, 9, 11};  // semitones of the white keys from C
// Indexed like kOctave: false after E and B, which have no black key above them.
constexpr bool kBlackAfter[7] = {true, true, false, true, true, true, false};

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kOutline = 0x404040;
constexpr uint32_t kWhitePressed = 0xA0C0FF;
constexpr uint32_t kBlackPressed = 0x4060A0;

}  // namespace

CMyKeyboard::CMyKeyboard(CDocOb* object, const Rect& rect, KeySink sink)
    : CPaintObject(object, rect), sink_(std::move(sink)) {}

CMyKeyboard::~CMyKeyboard() {
    if (pressed_ >= 0) Send(kKeyReleased, pressed_);
}

int CMyKeyboard::WhiteKeyCount() const {
    // Keys stay within MIDI's range.
    return std::clamp(width() / kWhiteKeyWidth, 0, 52);
}

int CMyKeyboard::WhiteKey(int i) {
    // Example: i = 9 lies in the second octave at E, giving kLowestKey + 12 + 4.
    return kLowestKey + 12 * (i / 7) + kOctave[i % 7];
}

int CMyKeyboard::BlackKeyAfter(int i) {
    return kBlackAfter[i % 7] ? WhiteKey(i) + 1 : -1;
}

int CMyKeyboard::KeyAt(Point p) const {
    const int whites = WhiteKeyCount();
    if (p.x < 0 || p.y < 0 || p.y >= height() || p.x >= whites * kWhiteKeyWidth) return -1;
    const int i = p.x / kWhiteKeyWidth;
    if (p.y < BlackKeyHeight()) {
        // The black keys either side of this white key's column.
        const int edge = (i + 1) * kWhiteKeyWidth;
        // A black key straddles the boundary between two white keys, half its width on each side;
        // none is hit past the last white key.
        if (i + 1 < whites && p.x >= edge - kBlackKeyWidth / 2 && BlackKeyAfter(i) >= 0) {
            return BlackKeyAfter(i);
        }
        if (i > 0 && p.x < i * kWhiteKeyWidth + kBlackKeyWidth / 2 && BlackKeyAfter(i - 1) >= 0) {
            return BlackKeyAfter(i - 1);
        }
    }
    // Below the black keys, or between them, the white key of this column is hit.
    return WhiteKey(i);
}

void CMyKeyboard::Paint(PaintContext& pc) {
    const int whites = WhiteKeyCount();
    const int h = height();
    for (int i = 0; i < whites; ++i) {
        // One pixel wider, so the outlines of neighbouring keys overlap into a single line.
        const Rect key{i * kWhiteKeyWidth, 0, (i + 1) * kWhiteKeyWidth + 1, h};
        pc.FillRect(key, WhiteKey(i) == pressed_ ? kWhitePressed : kWhite);
        pc.FrameRect(key, kOutline);
    }
    // Black keys are drawn after all the white keys so they cover them; the last white key has
    // none after it.
    for (int i = 0; i + 1 < whites; ++i) {
        const int key = BlackKeyAfter(i);
        if (key < 0) continue;
        const int edge = (i + 1) * kWhiteKeyWidth;
        pc.FillRect({edge - kBlackKeyWidth / 2, 0, edge + kBlackKeyWidth / 2, BlackKeyHeight()},
                    key == pressed_ ? kBlackPressed : kBlack);
    }
}

void CMyKeyboard::Press(int key) {
    if (key == pressed_) return;
    if (pressed_ >= 0) Send(kKeyReleased, pressed_);
    pressed_ = key;
    // A key of -1 only releases, which is how OnButtonUp ends a press.
    if (pressed_ >= 0) Send(kKeyPressed, pressed_);
    Invalidate();
}

void CMyKeyboard::Send(int kind, int key) {
    // A sink, when present, takes every notice and the host is not told.
    if (sink_) {
        sink_(kind, key);
        return;
    }
    const PanelView* v = view();
    const auto* module = dynamic_cast<const CUG*>(object());
    // Without a view, a host or a module object, the notice is dropped.
    if (v != nullptr && v->host() != nullptr && module != nullptr) {
        v->host()->NotifyUnit(*module, kind, key);
    }
}

void CMyKeyboard::OnButtonDown(Point p, unsigned) {
    if (flags() & display_flag::kNotEditable) return;
    const int key = KeyAt(p);
    if (key < 0) return;
    // Capture makes moves and the release arrive even outside the keyboard.
    TakeCapture();
    Press(key);
}

void CMyKeyboard::OnMouseMove(Point p, unsigned) {
    // A negative key means no press is in progress, so moving without a press does nothing.
    if (pressed_ < 0) return;
    // Off the keys the last key stays held, as a finger sliding off the end would keep it.
    if (const int key = KeyAt(p); key >= 0) Press(key);
}

void CMyKeyboard::OnButtonUp(Point, unsigned) {
    if (pressed_ < 0) return;
    Press(-1);
    ReleaseCapture();
}

}  // namespace md
