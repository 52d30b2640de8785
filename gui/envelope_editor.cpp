/*
 * Shows an envelope control's points as a level-over-time graph and edits them with the mouse and
 * a context menu. The points are parsed from the control's value text, and every edit is written
 * straight back as text through Store. While a point is dragged, notifications are ignored,
 * because the points are then newer than the text. PixelOf and PointAt convert between pixels and
 * envelope coordinates against TimeSpan, a time scale 25% beyond the last point that is held fixed
 * for the length of a drag so the graph doesn't rescale under the mouse. Menu commands reload
 * first, then act on the point nearest the click.
 */
#include "gui/envelope_editor.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "document/control.h"
#include "gui/paint_context.h"

namespace md {

namespace {

constexpr uint32_t kBackground = 0x101810;
constexpr uint32_t kGrid = 0x283828;
constexpr uint32_t kFrame = 0x607060;
constexpr int kPadding = 4;    // keeps the end points' handles inside
constexpr int kNearPixels = 5;

}  // namespace

CMyEnvelopeEditor::CMyEnvelopeEditor(CControl& control, const Rect& rect)
    : CPaintObject(&control, rect) {
    Watch(&control);
}

CMyEnvelopeEditor::~CMyEnvelopeEditor() {
    Watch(nullptr);
}

void CMyEnvelopeEditor::Reload() {
    // When there is no watched control, the points come from empty text.
    points_ = ParseEnvelopePoints(watched() != nullptr ? watched()->GetValueText() : "");
}

void CMyEnvelopeEditor::OnParamValueChanged() {
    if (dragged_ >= 0) return;  // the points here are newer than the text
    Reload();
    Invalidate();
}

void CMyEnvelopeEditor::Store() {
    if (watched() != nullptr) watched()->SetValueText(EnvelopePointsText(points_));
    Invalidate();
}

float CMyEnvelopeEditor::TimeSpan() const {
    if (dragged_ >= 0) return drag_span_;
    const float last = points_.empty() ? 0.0f : points_.back().time;
    // With the last point at 2 s, the span is 2.5 s. The span never drops below 1 s, so an empty
    // or very short envelope still has a scale.
    return std::max(last * 1.25f, 1.0f);
}

Point CMyEnvelopeEditor::PixelOf(const EnvelopeEditorPoint& p) const {
    const int w = std::max(width() - 2 * kPadding, 1);
    const int h = std::max(height() - 2 * kPadding, 1);
    // Both axes are inset by kPadding and kept at least 1 pixel long. With width 108 and span 2.5
    // s, a point at 1.25 s lands at x = 4 + 50 = 54.
    return {kPadding + static_cast<int>(std::lround(p.time / TimeSpan() * w)),
            kPadding + static_cast<int>(std::lround((1.0f - p.level) * h))};
}

EnvelopeEditorPoint CMyEnvelopeEditor::PointAt(Point p) const {
    const int w = std::max(width() - 2 * kPadding, 1);
    const int h = std::max(height() - 2 * kPadding, 1);
    // Clicks left of the padding give time 0, and the level is clamped to 0 … 1. Time has no upper
    // bound here; OnMouseMove limits it.
    const float time = std::max(0.0f, static_cast<float>(p.x - kPadding) / w * TimeSpan());
    const float level = std::clamp(1.0f - static_cast<float>(p.y - kPadding) / h, 0.0f, 1.0f);
    return {time, level, EnvelopeSegmentPoint::kOrdinary};
}

int CMyEnvelopeEditor::PointNear(Point p) const {
    int best = -1;
    // Distance is the larger of the x and y gaps, and only points within kNearPixels qualify. On a
    // tie the earlier point is kept, because only a strictly smaller distance replaces it.
    int best_distance = kNearPixels + 1;
    for (size_t i = 0; i < points_.size(); ++i) {
        const Point q = PixelOf(points_[i]);
        const int d = std::max(std::abs(q.x - p.x), std::abs(q.y - p.y));
        if (d < best_distance) {
            best = static_cast<int>(i);
            best_distance = d;
        }
    }
    return best;
}

void CMyEnvelopeEditor::Paint(PaintContext& pc) {
    // Paint loads the points when it has none, so the first paint fills them and an empty envelope
    // rereads its text at each paint.
    if (points_.empty() && dragged_ < 0) Reload();
    const int w = width();
    const int h = height();
    pc.FillRect({0, 0, w, h}, kBackground);
    // A line per second and at half level.
    const float span = TimeSpan();
    // One grid line is drawn for each whole second below the span.
    for (int s = 1; s < static_cast<int>(span); ++s) {
        const int x = PixelOf({static_cast<float>(s), 0.0f, 0}).x;
        pc.FillRect({x, 0, x + 1, h}, kGrid);
    }
    const int half = PixelOf({0.0f, 0.5f, 0}).y;
    pc.FillRect({0, half, w, half + 1}, kGrid);
    pc.FrameRect({0, 0, w, h}, kFrame);

    cairo_t* cr = pc.cairo();
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgb(cr, 0.55, 0.9, 0.55);
    // The line starts at time 0, level 0, and runs through the points up to the first last point;
    // points after it get handles only.
    Point at = PixelOf({0.0f, 0.0f, 0});
    cairo_move_to(cr, at.x + 0.5, at.y + 0.5);
    for (const EnvelopeEditorPoint& p : points_) {
        at = PixelOf(p);
        cairo_line_to(cr, at.x + 0.5, at.y + 0.5);
        if (p.kind == EnvelopeSegmentPoint::kLast) break;
    }
    cairo_stroke(cr);
    for (const EnvelopeEditorPoint& p : points_) {
        at = PixelOf(p);
        // Ordinary points hollow, the sustain point filled, the last one red.
        if (p.kind == EnvelopeSegmentPoint::kLast) cairo_set_source_rgb(cr, 0.9, 0.35, 0.3);
        else cairo_set_source_rgb(cr, 0.85, 0.95, 0.85);
        cairo_rectangle(cr, at.x - 2.5, at.y - 2.5, 6.0, 6.0);
        if (p.kind == EnvelopeSegmentPoint::kOrdinary) cairo_stroke(cr);
        else cairo_fill(cr);
    }
    cairo_restore(cr);
}

void CMyEnvelopeEditor::OnButtonDown(Point p, unsigned /*modifiers*/) {
    // The points are reloaded before the hit test, so the test uses the current text.
    Reload();
    dragged_ = PointNear(p);
    if (dragged_ < 0) return;
    // The span is computed directly because dragged_ is already set, so TimeSpan() would return
    // the old drag_span_.
    drag_span_ = std::max((points_.empty() ? 0.0f : points_.back().time) * 1.25f, 1.0f);
    TakeCapture();
}

void CMyEnvelopeEditor::OnMouseMove(Point p, unsigned /*modifiers*/) {
    if (dragged_ < 0) return;
    const auto i = static_cast<size_t>(dragged_);
    EnvelopeEditorPoint moved = PointAt(p);
    // A point keeps its place in time between its neighbours.
    const float earliest = i > 0 ? points_[i - 1].time : 0.0f;
    // Equal times are allowed; the final point may move up to 100 s.
    const float latest = i + 1 < points_.size() ? points_[i + 1].time : 100.0f;
    points_[i].time = std::clamp(moved.time, earliest, latest);
    points_[i].level = moved.level;
    // Every move is stored, so the control follows the drag. The notification this causes is
    // skipped while dragged_ is set.
    Store();
}

void CMyEnvelopeEditor::OnButtonUp(Point /*p*/, unsigned /*modifiers*/) {
    if (dragged_ < 0) return;
    // Clearing dragged_ lets TimeSpan rescale to the new last point.
    dragged_ = -1;
    ReleaseCapture();
    Invalidate();  // the time scale may change now
}

void CMyEnvelopeEditor::AddMenuItems(std::vector<platform::MenuItem>& items) {
    // The point under the mouse, kept for the command (the menu's point is handed back too,
    // but the points may be reloaded meanwhile).
    menu_point_ = -1;
    CPaintObject::AddMenuItems(items);
    if (!items.empty()) items.push_back({});
    // Only "Add Point" is disabled, once kMaxEnvelopePoints is reached; the other entries check
    // for a nearby point when run.
    items.push_back({"Add Point", kAddPointCommand, false,
                     points_.size() < kMaxEnvelopePoints});
    items.push_back({"Delete Point", kDeletePointCommand});
    items.push_back({"Sustain Point", kSustainPointCommand});
    items.push_back({"Last Point", kLastPointCommand});
}

void CMyEnvelopeEditor::OnCommand(int command, Point p) {
    Reload();
    const int near = PointNear(p);
    switch (command) {
        case kAddPointCommand: {
            if (points_.size() >= kMaxEnvelopePoints) return;
            const EnvelopeEditorPoint added = PointAt(p);
            // The new point goes before the first later point, which keeps the points in time
            // order; at an equal time it goes after the existing points.
            auto pos = std::find_if(points_.begin(), points_.end(),
                                    [&](const auto& q) { return q.time > added.time; });
            points_.insert(pos, added);
            break;
        }
        case kDeletePointCommand:
            if (near < 0) return;
            points_.erase(points_.begin() + near);
            break;
        case kSustainPointCommand:
        case kLastPointCommand: {
            if (near < 0) return;
            const int32_t kind = command == kSustainPointCommand ? EnvelopeSegmentPoint::kSustain
                                                                 : EnvelopeSegmentPoint::kLast;
            // One sustain point and one last point: the kind moves to the chosen point, and a
            // second choice of the same point takes it back.
            const bool had = points_[static_cast<size_t>(near)].kind == kind;
            for (auto& q : points_) {
                if (q.kind == kind) q.kind = EnvelopeSegmentPoint::kOrdinary;
            }
            if (!had) points_[static_cast<size_t>(near)].kind = kind;
            break;
        }
        default:
            // Commands this editor doesn't handle go to the base class, and nothing is stored.
            CPaintObject::OnCommand(command, p);
            return;
    }
    // The edited point list is written back as the control's text, which repaints the editor.
    Store();
}

}  // namespace md
