/*
 * Builds and runs the visual object tree. Each node owns its children through unique pointers and
 * keeps a raw pointer to its parent. It finds its view and skin by walking up to the root.
 * Positions in the view are sums of each ancestor's position minus that ancestor's origin offset,
 * and painting, invalidation and hit-testing all use that rule. Children are painted from the back
 * of the vector to the front and hit-tested from the front, so the first child is on top. A change
 * of rectangle or visibility repaints the area before and after the change, then calls
 * PlaceChanged down the subtree.
 */
#include "gui/visual_object.h"

#include <algorithm>

#include "document/doc_object.h"
#include "parameters/generic_parameter.h"
#include "gui/midi_menu.h"
#include "gui/paint_context.h"
#include "gui/panel_view.h"
#include "gui/skin_manager.h"

namespace md {

CVisualOb::CVisualOb(CDocOb* object, const Rect& rect) : object_(object), rect_(rect) {
    // The destructor removes the listener from the same object, so `object_` must outlive this
    // visual object.
    if (object_) object_->AddListener(this);
}

CVisualOb::~CVisualOb() {
    // Children go first, while this object is still whole for their view() lookups.
    DeleteChildren();
    if (object_) object_->RemoveListener(this);
    // This is skipped when this object is the view itself. Any other object asks the view to
    // forget it before it is gone.
    if (PanelView* v = view(); v && v != static_cast<CVisualOb*>(this)) v->Forget(this);
}

CVisualOb* CVisualOb::AddChild(std::unique_ptr<CVisualOb> child) {
    CVisualOb* c = child.get();
    AddChildAt(std::move(child), false);
    return c;
}

CVisualOb* CVisualOb::AddChildOnTop(std::unique_ptr<CVisualOb> child) {
    CVisualOb* c = child.get();
    AddChildAt(std::move(child), true);
    return c;
}

// A null child is ignored. Inserting at the front puts the child on top: it is hit-tested first
// and painted last.
void CVisualOb::AddChildAt(std::unique_ptr<CVisualOb> child, bool on_top) {
    if (!child) return;
    child->parent_ = this;
    if (on_top) {
        children_.insert(children_.begin(), std::move(child));
    } else {
        children_.push_back(std::move(child));
    }
}

void CVisualOb::DeleteChildren() {
    // Destroyed one at a time from the back, so a child's destructor sees its siblings intact.
    while (!children_.empty()) {
        // The child is moved out and popped before it is destroyed, so while its destructor runs
        // the vector no longer holds it.
        std::unique_ptr<CVisualOb> last = std::move(children_.back());
        children_.pop_back();
        last.reset();
    }
}

// Recurses up to the root, which is null here unless an override supplies a view.
PanelView* CVisualOb::view() const { return parent_ ? parent_->view() : nullptr; }

void CVisualOb::SetRect(const Rect& rect) {
    // An unchanged rectangle returns early, with no repaint and no PlaceChanged.
    if (rect == rect_) return;
    // The old area is invalidated before the move and the new area after it, so both the uncovered
    // area and the newly covered area repaint.
    Invalidate();
    rect_ = rect;
    Invalidate();
    PlaceChanged();
}

void CVisualOb::PlaceChanged() {
    for (const auto& child : children_) child->PlaceChanged();
}

// Only ancestors' origin offsets count, never this object's own. Example: a child at (10,20)
// inside a parent at (100,50) that is scrolled by (0,30) gives x = 10+100-0 = 110 and y = 20+50-30
// = 40.
Point CVisualOb::PositionInView() const {
    Point p{rect_.left, rect_.top};
    for (const CVisualOb* a = parent_; a; a = a->parent_) {
        p.x += a->rect_.left - a->origin_offset_.x;
        p.y += a->rect_.top - a->origin_offset_.y;
    }
    return p;
}

Rect CVisualOb::VisibleInView(const Rect& own) const {
    const Point at = PositionInView();
    Rect r = visible_ ? Offset(own, at.x, at.y) : Rect{};
    // The loop stops once the rectangle is empty. A hidden ancestor empties the result, even if
    // the object itself is visible.
    for (const CVisualOb* a = parent_; a && !IsEmpty(r); a = a->parent_) {
        if (!a->visible_) return {};
        const Point a_at = a->PositionInView();
        r = Intersection(r, Offset(a->ChildArea(), a_at.x, a_at.y));
    }
    return IsEmpty(r) ? Rect{} : r;
}

Point CVisualOb::FromView(Point p) const {
    const Point at = PositionInView();
    return {p.x - at.x, p.y - at.y};
}

void CVisualOb::SetVisible(bool visible) {
    if (visible == visible_) return;
    // Invalidated while still shown, or once shown: a hidden object's area shows nothing.
    if (!visible) Invalidate();
    visible_ = visible;
    if (visible) Invalidate();
    PlaceChanged();
}

Skin& CVisualOb::skin() const {
    // A parentless object falls back to the skin named "default".
    return parent_ ? parent_->skin() : SkinManager::Instance().FindSkin("default");
}

void CVisualOb::Paint(PaintContext& pc) { PaintChildren(pc); }

void CVisualOb::PaintChildren(PaintContext& pc) {
    const Rect clip = pc.ClipBox();
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CVisualOb& child = **it;
        if (!child.visible_) continue;
        // The child's rectangle is shifted by this object's origin offset, so scrolled children
        // move against the scroll. The clip test then skips children that are wholly out of sight.
        const Rect r = Offset(child.rect_, -origin_offset_.x, -origin_offset_.y);
        if (!Intersects(r, clip)) continue;
        // The origin moves to the child's top-left for its Paint and is moved back exactly
        // afterwards, so later siblings start from this object's origin.
        pc.OffsetOrigin(r.left, r.top);
        child.Paint(pc);
        pc.OffsetOrigin(-r.left, -r.top);
    }
}

void CVisualOb::Invalidate() { InvalidatePart({0, 0, width(), height()}); }

void CVisualOb::InvalidatePart(const Rect& own) {
    PanelView* v = view();
    if (!v) return;
    // Only what shows: a part scrolled out of its area must not repaint the neighbours.
    const Rect r = VisibleInView(own);
    if (!IsEmpty(r)) v->InvalidateViewRect(r);
}

CVisualOb* CVisualOb::HitTest(Point p, bool innermost) {
    if (!visible_) return nullptr;
    // Children take clicks only inside the child area (a scrolling area's bars are its own).
    const bool in_area = Contains(ChildArea(), p);
    p.x += origin_offset_.x;
    p.y += origin_offset_.y;
    for (const auto& child : children_) {
        if (!in_area) break;
        if (!child->visible_ || !Contains(child->rect_, p)) continue;
        if (CVisualOb* hit =
                child->HitTest({p.x - child->rect_.left, p.y - child->rect_.top}, innermost)) {
            return hit;
        }
    }
    p.x -= origin_offset_.x;
    p.y -= origin_offset_.y;
    if (!Contains({0, 0, width(), height()}, p)) return nullptr;
    // For a plain hit test, an empty area of a click-through object returns null. The caller's
    // loop then goes on to the children below it.
    if ((flags_ & display_flag::kClickThrough) && !innermost) return nullptr;
    // With `innermost`, the object returns itself without asking TakesClickAt.
    return innermost || TakesClickAt(p) ? this : nullptr;
}

void CVisualOb::TakeCapture() {
    if (PanelView* v = view()) v->SetCaptured(this);
}

void CVisualOb::ReleaseCapture() {
    // Capture is cleared only when this object holds it, so releasing never takes capture from
    // another object.
    if (PanelView* v = view(); v && v->captured() == this) v->SetCaptured(nullptr);
}

void CVisualOb::TakeFocus() {
    if (PanelView* v = view()) v->SetFocus(this);
}

// Every notification repaints the whole object, whatever its code or argument.
void CVisualOb::OnNotify(Notifier& /*sender*/, int /*code*/, int /*argument*/) { Invalidate(); }

void CWndOb::Paint(PaintContext& pc) {
    // Children are clipped to the child area, and the earlier clip is restored afterwards so
    // siblings are not clipped by it.
    const Rect old = pc.IntersectClip(ChildArea());
    PaintChildren(pc);
    pc.RestoreTileClip(old);
}

CGroup::CGroup(CDocOb* object, const Rect& rect) : CPaintObject(object, rect) {
    // A group starts with the click-through bit added to the default flags, so its empty area
    // passes clicks to what lies below.
    set_flags(flags() | display_flag::kClickThrough);
}

void CVisualOb::AddMenuItems(std::vector<platform::MenuItem>& items) {
    // Objects that are not generic parameters add no items.
    if (auto* p = dynamic_cast<generic_parameter*>(object_)) AddMidiMenuItems(*p, items);
}

void CVisualOb::OnCommand(int command, Point /*p*/) {
    if (auto* p = dynamic_cast<generic_parameter*>(object_)) RunMidiMenuCommand(*p, command);
}

}  // namespace md
