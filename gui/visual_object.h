// The visual object tree of a panel: every object shows one document object in a rectangle of
// its parent, paints into the panel's scratch tile, and takes mouse and key input routed to it
// by the panel view (hit-testing from the top child down).
//
// Children are kept with the topmost first: painted from the last to the first, hit-tested
// from the first to the last. A container of children may scroll: its origin offset is added
// to points before they go to the children.
//
// User-interface thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/archive.h"
#include "parameters/notifier.h"
#include "platform/window.h"

namespace md {

class CDocOb;
class PaintContext;
class PanelView;
class Skin;

// Bits of a visual object's flags word.
namespace display_flag {
inline constexpr uint32_t kActive = 0x0008;        // paints; widgets follow and send values
inline constexpr uint32_t kNotEditable = 0x0040;   // widgets ignore the mouse
inline constexpr uint32_t kClickThrough = 0x1000;  // empty area passes clicks on
inline constexpr uint32_t kHasHint = 0x4000;       // has a tooltip text
inline constexpr uint32_t kViewRoot = 0x100000;    // the panel view's root
}  // namespace display_flag

inline bool Contains(const Rect& r, Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
inline bool Intersects(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
// A rectangle with its right and bottom edges moved up to the left and top when they lie before
// them (panel rectangles of damaged or old files).
inline Rect NonEmpty(Rect r) {
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}
inline Rect Offset(Rect r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
// The common part of two rectangles; empty (right <= left or bottom <= top) when none.
inline Rect Intersection(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}
inline bool IsEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

class CVisualOb : public Notifiable {
public:
    // Shows `object` (may be null) at `rect` (parent coordinates). Registers as a listener of
    // the object.
    CVisualOb(CDocOb* object, const Rect& rect);
    ~CVisualOb() override;
    CVisualOb(const CVisualOb&) = delete;
    CVisualOb& operator=(const CVisualOb&) = delete;

    // ---- tree ----
    CVisualOb* parent() const { return parent_; }
    CDocOb* object() const { return object_; }
    const std::vector<std::unique_ptr<CVisualOb>>& children() const { return children_; }
    // Adds at the bottom of the stacking order (painted first, hit last), or on top.
    CVisualOb* AddChild(std::unique_ptr<CVisualOb> child);
    CVisualOb* AddChildOnTop(std::unique_ptr<CVisualOb> child);
    void DeleteChildren();
    // The view the tree is shown in; null while not attached to one.
    virtual PanelView* view() const;

    // ---- geometry ----
    const Rect& rect() const { return rect_; }
    void SetRect(const Rect& rect);
    int width() const { return rect_.right - rect_.left; }
    int height() const { return rect_.bottom - rect_.top; }
    // Added to points (and subtracted from child positions when painting) to scroll children.
    const Point& origin_offset() const { return origin_offset_; }
    void set_origin_offset(Point p) { origin_offset_ = p; }
    // This object's top-left corner in view coordinates.
    Point PositionInView() const;
    // The part of the object (own coordinates, not scrolled) where its children show and take
    // clicks; a scrolling area leaves out its bars. The whole rectangle by default.
    virtual Rect ChildArea() const { return {0, 0, width(), height()}; }
    // The part of `own` (own coordinates) that shows in the view, in view coordinates: cut to
    // every ancestor's child area. Empty when it is scrolled out of sight or it, or an
    // ancestor, is hidden (a tab box's other pages).
    Rect VisibleInView(const Rect& own) const;
    // The object's place in the view, or the view's window, changed (a scroll, a new
    // rectangle, a window attached or taken away). Objects that own native windows follow;
    // the default tells the children.
    virtual void PlaceChanged();

    uint32_t flags() const { return flags_; }
    void set_flags(uint32_t flags) { flags_ = flags; }
    void SetFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
    bool visible() const { return visible_; }
    void SetVisible(bool visible);

    // The skin this object draws with: its parent's unless it names one; "default" for an
    // object outside any view.
    virtual Skin& skin() const;

    // ---- painting ----
    // Paints the object and its children; the context's origin is the object's top-left
    // corner. The default paints the children.
    virtual void Paint(PaintContext& pc);
    void PaintChildren(PaintContext& pc);
    // Asks the view to repaint the object's rectangle (or a part of it, own coordinates).
    void Invalidate();
    void InvalidatePart(const Rect& own);

    // ---- input (points in own coordinates) ----
    // The object that takes a click at `p`: a child first, then this object when it accepts
    // the mouse; null when none does. `innermost` ignores click-through.
    CVisualOb* HitTest(Point p, bool innermost = false);
    virtual bool AcceptsMouse() const { return false; }
    // Whether a click at `p` (own coordinates, inside the rectangle) is this object's; by
    // default whether it accepts the mouse at all.
    virtual bool TakesClickAt(Point /*p*/) const { return AcceptsMouse(); }
    // Button down; an object starting a drag calls TakeCapture.
    virtual void OnButtonDown(Point /*p*/, unsigned /*modifiers*/) {}
    virtual void OnButtonUp(Point /*p*/, unsigned /*modifiers*/) {}
    virtual void OnMouseMove(Point /*p*/, unsigned /*modifiers*/) {}
    virtual void OnWheel(Point /*p*/, int /*steps*/, unsigned /*modifiers*/) {}
    virtual void OnKeyDown(const platform::KeyEvent& /*key*/) {}
    virtual void OnKeyUp(const platform::KeyEvent& /*key*/) {}
    virtual void OnChar(char32_t /*c*/) {}
    // Context menu: adds the object's items; OnCommand gets the chosen one with the point
    // kept from the menu's opening (own coordinates). By default an object showing a
    // parameter that can learn MIDI offers the MIDI items.
    virtual void AddMenuItems(std::vector<platform::MenuItem>& items);
    virtual void OnCommand(int command, Point p);
    virtual std::string HintText() const { return {}; }
    void TakeCapture();
    void ReleaseCapture();
    void TakeFocus();
    // Converts a point from view coordinates into this object's.
    Point FromView(Point p) const;

    // Notifiable: the document object changed; the default repaints.
    void OnNotify(Notifier& sender, int code, int argument) override;

private:
    void AddChildAt(std::unique_ptr<CVisualOb> child, bool on_top);

    CVisualOb* parent_ = nullptr;
    CDocOb* object_;
    Rect rect_;
    Point origin_offset_;
    uint32_t flags_ = display_flag::kActive;
    bool visible_ = true;
    std::vector<std::unique_ptr<CVisualOb>> children_;
};

// A windowless object painting into the tile.
class CPaintObject : public CVisualOb {
public:
    using CVisualOb::CVisualOb;
};

// An object with an area of its own (scrolling sub-panels): it clips its children to its
// rectangle. Here it paints in the view's tiles like the others, so what it shows is the same
// on screen and off screen.
class CWndOb : public CVisualOb {
public:
    using CVisualOb::CVisualOb;
    void Paint(PaintContext& pc) override;
};

// A group of visual objects: its empty area lets clicks through to what lies below.
class CGroup : public CPaintObject {
public:
    CGroup(CDocOb* object, const Rect& rect);
};

}  // namespace md
