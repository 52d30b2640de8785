#include "gui/bitmap_widget.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/bitmap_blend.h"
#include "gui/panel_view.h"

namespace md {
namespace {

// The widget's area: one frame plus the image's padding.
Rect AreaAt(Point at, const BitmapRef& b) {
    if (!b) return {at.x, at.y, at.x, at.y};
    const Point size = b->description.ControlSize();
    return {at.x, at.y, at.x + size.x, at.y + size.y};
}

}  // namespace

CMyBmpCtrl::CMyBmpCtrl(CDocOb* object, Point at, BitmapRef bitmap,
                       std::unique_ptr<control_mapper_base> mapper, bool toggle)
    : CPaintObject(object, AreaAt(at, bitmap)), bitmap_(std::move(bitmap)),
      mapper_(std::move(mapper)), toggle_(toggle) {
    if (mapper_) {
        if (!mapper_->Hint().empty()) set_flags(flags() | display_flag::kHasHint);
        mapper_->set_on_change([this](float bound) { SetFromBound(bound); });
        value_ = std::clamp(mapper_->WidgetValue() * 100.0f, 0.0f, 100.0f);
    }
    UpdatePosition();
}

CMyBmpCtrl::~CMyBmpCtrl() {
    if (mapper_) mapper_->set_on_change({});
}

int CMyBmpCtrl::mode() const { return bitmap_ ? bitmap_->description.mode : -1; }

int CMyBmpCtrl::PositionFor(const SkinBitmap& b, float value) {
    const BitmapDescription& d = b.description;
    const float v = std::clamp(value, 0.0f, 100.0f);
    const int p = static_cast<int>(std::lround(v));
    switch (d.type) {
        case bitmap_type::kKnob: {
            const int frame = (p * d.last_frame + 50) / 100;
            return frame * d.frame_height;
        }
        case bitmap_type::kSlider: {
            const float span = static_cast<float>(d.range_end - d.range_start);
            // Vertical sliders (mode 0) put larger values higher up.
            return d.mode != 0 ? static_cast<int>(d.range_start + p * span * 0.01f)
                               : static_cast<int>(d.range_end - p * span * 0.01f);
        }
        case bitmap_type::kBargraph: {
            const float f = v / 100.0f;
            return static_cast<int>((d.segment_count + 1) * f) * d.range_end + d.range_start - 1;
        }
        default:
            return 0;
    }
}

void CMyBmpCtrl::UpdatePosition() { position_ = bitmap_ ? PositionFor(*bitmap_, value_) : 0; }

void CMyBmpCtrl::SetFromBound(float bound) {
    value_ = std::clamp(bound * 100.0f, 0.0f, 100.0f);
    const int old = position_;
    UpdatePosition();
    if (position_ != old) Invalidate();
}

void CMyBmpCtrl::SetFromMouse(float value) {
    value = std::clamp(value, 0.0f, 100.0f);
    if (value == value_) return;
    value_ = value;
    const int old = position_;
    UpdatePosition();
    if (position_ != old) Invalidate();
    if (mapper_) mapper_->WidgetChanged(value_ * 0.01f);
}

void CMyBmpCtrl::Paint(PaintContext& pc) {
    if (!bitmap_ || !(flags() & display_flag::kActive)) return;
    const SkinBitmap& b = *bitmap_;
    const BitmapDescription& d = b.description;
    const Point at = d.FrameOffset();
    const int fw = d.frame_width, fh = d.frame_height;
    switch (d.type) {
        case bitmap_type::kKnob:
            DrawBitmap(pc, b, at.x, at.y, fw, fh, 0, position_);
            break;
        case bitmap_type::kBargraph: {
            // A lit frame above an unlit one: the lit part rises from the bottom.
            const int lit = std::clamp(position_, 0, fh);
            DrawBitmap(pc, b, at.x, at.y, fw, fh - lit, 0, fh);
            DrawBitmap(pc, b, at.x, at.y + fh - lit, fw, lit, 0, fh - lit);
            break;
        }
        case bitmap_type::kSlider: {
            DrawBitmap(pc, b, at.x, at.y, fw, fh, 0, 0);
            const Rect& h = d.handle_rect;
            int src_y = h.top, height = h.bottom - h.top;
            if (d.mode != 0) {
                DrawBitmap(pc, b, at.x + position_, at.y + h.top, h.right - h.left, height, h.left,
                           src_y);
            } else {
                int y = position_;
                if (y < 0) {  // a negative position cuts the top of the handle
                    src_y -= y;
                    height += y;
                    y = 0;
                }
                DrawBitmap(pc, b, at.x + h.left, at.y + y, h.right - h.left, height, h.left, src_y);
            }
            break;
        }
        default:
            break;
    }
    PaintChildren(pc);
}

void CMyBmpCtrl::OnButtonDown(Point p, unsigned /*modifiers*/) {
    if (!bitmap_ || (flags() & display_flag::kNotEditable)) return;
    TakeCapture();
    if (mapper_) mapper_->Gesture(true, view());
    last_point_ = p;
    switch (mode()) {
        case 2:  // click
            SetFromMouse(toggle_ ? (value_ != 0.0f ? 0.0f : 100.0f) : 100.0f);
            break;
        case 4:
            Step();
            break;
        case 3:
            accumulator_ = 0.0f;
            break;
        default:
            break;
    }
}

void CMyBmpCtrl::OnButtonUp(Point /*p*/, unsigned /*modifiers*/) {
    if (!bitmap_ || (flags() & display_flag::kNotEditable)) return;
    if (mode() == 2 && !toggle_) SetFromMouse(0.0f);  // a momentary button lets go
    ReleaseCapture();
    if (mapper_) {
        mapper_->Gesture(false, view());
        // The widget shows what it is bound to: a list's lit choice stays lit after its
        // momentary press.
        SetFromBound(mapper_->WidgetValue());
    }
}

void CMyBmpCtrl::OnMouseMove(Point p, unsigned modifiers) {
    if (!bitmap_ || (flags() & display_flag::kNotEditable)) return;
    const float k = (modifiers & platform::kControl) ? kFineDragStep : kDragStep;
    switch (mode()) {
        case 1:
        case -1:
            SetFromMouse(value_ + static_cast<float>(p.x - last_point_.x) * k);
            break;
        case 0:
            SetFromMouse(value_ - static_cast<float>(p.y - last_point_.y) * k);
            break;
        case 3:
            RotaryDrag(p, modifiers);
            break;
        default:
            return;
    }
    last_point_ = p;
}

void CMyBmpCtrl::Step() {
    const int n = bitmap_->description.last_frame;
    if (n < 1) return;
    const float start = value_;
    const int frame_before = position_;
    do {
        int next = static_cast<int>(std::lround(n * (value_ / 100.0f))) + 1;
        if (next > n) next = 0;
        SetFromMouse(static_cast<float>(next * 100 / n));
        // Keep advancing while the frame shown stays the same, unless back where it began.
    } while (position_ == frame_before && value_ != start);
}

void CMyBmpCtrl::RotaryDrag(Point p, unsigned modifiers) {
    const float cx = width() * 0.5f, cy = height() * 0.5f;
    const float x = p.x - cx, y = p.y - cy;
    const float px = last_point_.x - cx, py = last_point_.y - cy;
    float angle = std::atan2(y, x) - std::atan2(py, px);
    const float pi = std::numbers::pi_v<float>;
    if (angle > pi) angle -= 2 * pi;
    if (angle <= -pi) angle += 2 * pi;
    const float reach = std::fabs(x) + std::fabs(y);
    const float a = std::min(2.0f * reach / static_cast<float>(width() + height()), 1.0f) *
                    angle * 20.0f;
    const float dy = y - py;
    const float w = std::max(0.0f, 1.0f - std::min(std::fabs(x), 10.0f) * 0.1f);
    accumulator_ = std::fabs(a) > std::fabs(w * dy) ? accumulator_ * 0.75f + 0.25f
                                                    : accumulator_ * 0.75f - 0.25f;
    const bool fine = (modifiers & platform::kControl) != 0;
    const float change = accumulator_ > 0.0f ? a : -dy * (fine ? 0.1f : 1.0f);
    SetFromMouse(value_ + change);
}

}  // namespace md
