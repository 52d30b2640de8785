/*
 * Widgets that turn a value into a frame offset or handle position within a skin bitmap and draw
 * that part of it. CMyBmpCtrl keeps value_ in 0 … full_ (100, or 1 for CMyBmpCtrl2), derives
 * position_ from it through the virtual PositionAt, and Paint cuts frames by bitmap type through
 * the virtual Blit, which subclasses override to pick plain, gamma or tinted blending. Mouse
 * handlers change the value through SetFromMouse, which reports to the mapper, while mapper
 * changes come back through SetFromBound, which doesn't. The joystick holds two 0 … 1 values with
 * a mapper each and draws its bitmap centred on the point they give.
 */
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
    // Without a bitmap the area is an empty rectangle at the given point.
    if (!b) return {at.x, at.y, at.x, at.y};
    const Point size = b->description.ControlSize();
    return {at.x, at.y, at.x + size.x, at.y + size.y};
}

}  // namespace

CMyBmpCtrl::CMyBmpCtrl(CDocOb* object, Point at, BitmapRef bitmap,
                       std::unique_ptr<control_mapper_base> mapper, bool toggle)
    : CMyBmpCtrl(object, at, std::move(bitmap), std::move(mapper), toggle, 100.0f) {
    // Set here rather than in the delegated constructor, since PositionAt is virtual and
    // CMyBmpCtrl2 sets its own position after its fields exist.
    UpdatePosition();
}

CMyBmpCtrl::CMyBmpCtrl(CDocOb* object, Point at, BitmapRef bitmap,
                       std::unique_ptr<control_mapper_base> mapper, bool toggle, float full)
    : CPaintObject(object, AreaAt(at, bitmap)), bitmap_(std::move(bitmap)),
      mapper_(std::move(mapper)), toggle_(toggle), full_(full) {
    if (mapper_) {
        if (!mapper_->Hint().empty()) set_flags(flags() | display_flag::kHasHint);
        // The callback captures this; the destructor clears it.
        mapper_->set_on_change([this](float bound) { SetFromBound(bound); });
        // The mapper gives a 0 … 1 fraction, scaled to the widget's range: 0.25 becomes 25 when
        // full_ is 100.
        value_ = std::clamp(mapper_->WidgetValue() * full_, 0.0f, full_);
    }
    // The position is set by the most derived constructor (Position is virtual).
}

CMyBmpCtrl::~CMyBmpCtrl() {
    if (mapper_) mapper_->set_on_change({});
}

// A missing bitmap gives -1, which OnMouseMove drags like mode 1.
int CMyBmpCtrl::mode() const { return bitmap_ ? bitmap_->description.mode : -1; }

// The value rounds to a whole unit p in 0 … 100. For a knob with last_frame 31 and p = 50: (1550 +
// 50) / 100 = 16, so the offset is 16 frame heights down the strip.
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
            // With range 10 … 110 and p = 25, a vertical slider sits at 110 - 25 = 85.
            const float span = static_cast<float>(d.range_end - d.range_start);
            // Vertical sliders (mode 0) put larger values higher up.
            return d.mode != 0 ? static_cast<int>(d.range_start + p * span * 0.01f)
                               : static_cast<int>(d.range_end - p * span * 0.01f);
        }
        case bitmap_type::kBargraph: {
            // With segment_count 9, range_end 6, range_start 1 and v = 50: int(10 × 0.5) × 6 + 1 -
            // 1 = 30, used by Paint as the lit height.
            const float f = v / 100.0f;
            return static_cast<int>((d.segment_count + 1) * f) * d.range_end + d.range_start - 1;
        }
        default:
            return 0;
    }
}

void CMyBmpCtrl::UpdatePosition() {
    position_ = bitmap_ ? PositionAt(value_) : 0;
}

void CMyBmpCtrl::Blit(PaintContext& pc, int x, int y, int w, int h, int src_x, int src_y) {
    DrawBitmap(pc, *bitmap_, x, y, w, h, src_x, src_y);
}

// Doesn't report back to the mapper, and repaints only when the position moves, since small value
// changes can keep the same picture.
void CMyBmpCtrl::SetFromBound(float bound) {
    value_ = std::clamp(bound * full_, 0.0f, full_);
    const int old = position_;
    UpdatePosition();
    if (position_ != old) Invalidate();
}

// After clamping, an unchanged value returns early, so the mapper isn't told twice; the report is
// a 0 … 1 fraction and only goes out when Sends() allows.
void CMyBmpCtrl::SetFromMouse(float value) {
    value = std::clamp(value, 0.0f, full_);
    if (value == value_) return;
    value_ = value;
    const int old = position_;
    UpdatePosition();
    if (position_ != old) Invalidate();
    if (mapper_ && Sends()) mapper_->WidgetChanged(value_ / full_);
}

void CMyBmpCtrl::Paint(PaintContext& pc) {
    if (!bitmap_ || !(flags() & display_flag::kActive)) return;
    const SkinBitmap& b = *bitmap_;
    const BitmapDescription& d = b.description;
    if (!Draws(d.type)) return;
    const Point at = d.FrameOffset();
    const int fw = d.frame_width, fh = d.frame_height;
    switch (d.type) {
        case bitmap_type::kKnob:
            Blit(pc, at.x, at.y, fw, fh, 0, position_);
            break;
        case bitmap_type::kBargraph: {
            // A lit frame above an unlit one: the lit part rises from the bottom.
            const int lit = std::clamp(position_, 0, fh);
            // With fh = 40 and lit = 10, rows 0 … 29 come from the unlit frame (source 40 … 69)
            // and rows 30 … 39 from the same rows of the lit frame.
            Blit(pc, at.x, at.y, fw, fh - lit, 0, fh);
            Blit(pc, at.x, at.y + fh - lit, fw, lit, 0, fh - lit);
            break;
        }
        case bitmap_type::kSlider: {
            // The whole first frame is the background; the handle is then cut from handle_rect on
            // top of it.
            Blit(pc, at.x, at.y, fw, fh, 0, 0);
            const Rect& h = d.handle_rect;
            int src_y = h.top, height = h.bottom - h.top;
            if (d.mode != 0) {
                // Horizontal: position_ is the handle's x offset in place of h.left.
                Blit(pc, at.x + position_, at.y + h.top, h.right - h.left, height, h.left, src_y);
            } else {
                int y = position_;
                if (y < 0) {  // a negative position cuts the top of the handle
                    src_y -= y;
                    height += y;
                    y = 0;
                }
                Blit(pc, at.x + h.left, at.y + y, h.right - h.left, height, h.left, src_y);
            }
            break;
        }
        default:
            break;
    }
    // Children paint over the widget's own image.
    PaintChildren(pc);
}

void CMyBmpCtrl::OnButtonDown(Point p, unsigned /*modifiers*/) {
    if (!bitmap_ || (flags() & display_flag::kNotEditable)) return;
    // Capture and the gesture begin here and end in OnButtonUp.
    TakeCapture();
    if (mapper_) mapper_->Gesture(true, view());
    last_point_ = p;
    switch (mode()) {
        case 2:  // click
            // A toggle flips between 0 and full_; otherwise a click presses to full_.
            SetFromMouse(toggle_ ? (value_ != 0.0f ? 0.0f : full_) : full_);
            break;
        case 4:
            Step();
            break;
        case 3:
            // Mode 3 drags rotate; the accumulator starts neutral for each press.
            accumulator_ = 0.0f;
            break;
        default:
            break;
    }
}

void CMyBmpCtrl::OnButtonUp(Point /*p*/, unsigned /*modifiers*/) {
    if (!bitmap_ || (flags() & display_flag::kNotEditable)) return;
    // A momentary button lets go; the 0 … 1 widget always returns to 0 on release.
    if (mode() == 2 && (!toggle_ || full_ != 100.0f)) SetFromMouse(0.0f);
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
    // Half a unit per pixel of 0 … 100 (0.005 of 0 … 1), a tenth of that with Ctrl.
    const float k = ((modifiers & platform::kControl) ? kFineDragStep : kDragStep) * full_ / 100.0f;
    switch (mode()) {
        case 1:
        case -1:
            // Right increases the value; in mode 0 upward does, since screen y grows downward.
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
    // Only handled modes reach here; others returned before updating the last point.
    last_point_ = p;
}

// With last_frame n = 4, full_ 100 and value 50: lround(2) + 1 = 3, giving 3 × 100 / 4 = 75; past
// n it wraps to 0.
float CMyBmpCtrl::NextStep(float value) const {
    const int n = bitmap_->description.last_frame;
    int next = static_cast<int>(std::lround(n * (value / full_))) + 1;
    if (next > n) next = 0;
    // 0 … 100 keeps whole units (integer division); 0 … 1 takes the exact fraction.
    return full_ == 100.0f ? static_cast<float>(next * 100 / n)
                           : static_cast<float>(next) / static_cast<float>(n);
}

void CMyBmpCtrl::Step() {
    const int n = bitmap_->description.last_frame;
    // Returning here keeps NextStep from dividing by n = 0.
    if (n < 1) return;
    // Skip the steps that leave the picture as it is, but stop where the value started or
    // after one turn of the n + 1 steps: an image whose picture doesn't follow the value (a
    // type that draws no frames, a slider whose range has no length) has no step that changes
    // it, and the value then lands on the first step. Found before anything is set, so the
    // mapper hears of the chosen value alone.
    const float start = value_;
    const float first = NextStep(start);
    float target = first;
    for (int step = 1; step <= n; ++step) {
        if (PositionAt(target) != position_ || target == start) break;
        target = NextStep(target);
    }
    // A full search that found no visible change lands on the first step.
    if (PositionAt(target) == position_ && target != start) target = first;
    SetFromMouse(target);
}

void CMyBmpCtrl::RotaryDrag(Point p, unsigned modifiers) {
    const float cx = width() * 0.5f, cy = height() * 0.5f;
    const float x = p.x - cx, y = p.y - cy;
    const float px = last_point_.x - cx, py = last_point_.y - cy;
    // The turn of the pointer about the centre since the last move.
    float angle = std::atan2(y, x) - std::atan2(py, px);
    const float pi = std::numbers::pi_v<float>;
    // Wrapping into (-π, π] stops a jump of 2π where atan2 crosses its cut.
    if (angle > pi) angle -= 2 * pi;
    if (angle <= -pi) angle += 2 * pi;
    const float reach = std::fabs(x) + std::fabs(y);
    // Scaled by how far from the centre the pointer is, capped at 1. For a 40 × 40 widget at (40,
    // 20): reach 20, factor 40 / 80 = 0.5, and a turn of 0.1 rad gives a = 1.
    const float a = std::min(2.0f * reach / static_cast<float>(width() + height()), 1.0f) *
                    angle * 20.0f;
    const float dy = y - py;
    // Vertical motion counts fully on the centre column and not at all from 10 pixels out.
    const float w = std::max(0.0f, 1.0f - std::min(std::fabs(x), 10.0f) * 0.1f);
    const float decay = AccumulatorDecay(), step = 1.0f - decay;
    // Circling that outweighs vertical motion pushes the accumulator up, otherwise down; its sign
    // then picks between turning and vertical dragging.
    accumulator_ = std::fabs(a) > std::fabs(w * dy) ? accumulator_ * decay + step
                                                    : accumulator_ * decay - step;
    const bool fine = (modifiers & platform::kControl) != 0;
    if (FineCircling()) {
        // 0 … 1: the change in hundredths, all of it slowed by Ctrl.
        const float change = (accumulator_ > 0.0f ? a : -dy) * 0.01f * (fine ? 0.1f : 1.0f);
        SetFromMouse(value_ + change);
        return;
    }
    // Here Ctrl slows only the vertical drag, not the turning.
    const float change = accumulator_ > 0.0f ? a : -dy * (fine ? 0.1f : 1.0f);
    SetFromMouse(value_ + change);
}

// ---- CMyBmpCtrl2 and CMyBmpCtrlTinted ---------------------------------------------------------

CMyBmpCtrl2::CMyBmpCtrl2(CDocOb* object, Point at, BitmapRef bitmap,
                         std::unique_ptr<control_mapper_base> mapper, bool toggle, float scale,
                         float shift)
    : CMyBmpCtrl(object, at, std::move(bitmap), std::move(mapper), toggle, 1.0f), scale_(scale),
      shift_(shift) {
    // Redone now that scale_ and shift_ are set, so the position comes from this class's
    // PositionAt.
    SetFromBound(value());
}

int CMyBmpCtrl2::PositionFor2(const SkinBitmap& b, float value, float scale, float shift) {
    const BitmapDescription& d = b.description;
    const float v = std::clamp(value, 0.0f, 1.0f);
    switch (d.type) {
        case bitmap_type::kKnob: {
            int frame = 0;
            if (scale != 0.0f) {
                // Scaled and shifted, brought into 0 … 1 by one turn of 1, then clamped.
                float m = value * scale + shift;
                // Uses the unclamped value. With last_frame 31, value 0.9, scale 1, shift 0.25: m
                // = 1.15 wraps to 0.15, frame = int(4.8 + 0.5) = 5; m = 1 gives frame 32, which
                // wraps to 0.
                if (m < 0.0f) m += 1.0f;
                if (m > 1.0f) m -= 1.0f;
                m = std::clamp(m, 0.0f, 1.0f);
                frame = static_cast<int>(m * static_cast<float>(d.last_frame + 1) + 0.5f);
                if (frame > d.last_frame) frame = 0;
            } else {
                // Unscaled: nearest frame, floor(31 × 0.5 + 0.5) = 16 for v = 0.5.
                frame = static_cast<int>(std::floor(static_cast<float>(d.last_frame) * v + 0.5f));
            }
            return frame * d.frame_height;
        }
        case bitmap_type::kBargraph:
            // Rounded to nearest, where PositionFor truncates the segment count.
            return static_cast<int>(static_cast<float>(d.segment_count + 1) * v *
                                        static_cast<float>(d.range_end) +
                                    static_cast<float>(d.range_start) - 1.0f + 0.5f);
        default:
            return 0;
    }
}

int CMyBmpCtrl2::PositionAt(float value) const {
    return PositionFor2(*bitmap(), value, scale_, shift_);
}

void CMyBmpCtrl2::Blit(PaintContext& pc, int x, int y, int w, int h, int src_x, int src_y) {
    DrawBitmapGamma(pc, *bitmap(), x, y, w, h, src_x, src_y);
}

CMyBmpCtrlTinted::CMyBmpCtrlTinted(CDocOb* object, Point at, BitmapRef grey_bitmap,
                                   std::unique_ptr<control_mapper_base> mapper, uint32_t rgb)
    : CMyBmpCtrl2(object, at, std::move(grey_bitmap), std::move(mapper), false), rgb_(rgb) {}

void CMyBmpCtrlTinted::Blit(PaintContext& pc, int x, int y, int w, int h, int src_x, int src_y) {
    DrawBitmapTinted(pc, *bitmap(), x, y, w, h, src_x, src_y, rgb_);
}

// ---- MyBmpCtrl_Joystick ----------------------------------------------------------------------

MyBmpCtrl_Joystick::MyBmpCtrl_Joystick(CDocOb* object, const Rect& rect, BitmapRef bitmap,
                                       std::unique_ptr<control_mapper_base> x_mapper,
                                       std::unique_ptr<control_mapper_base> y_mapper)
    : CPaintObject(object, rect), bitmap_(std::move(bitmap)), x_mapper_(std::move(x_mapper)),
      y_mapper_(std::move(y_mapper)) {
    // Both mappers' values are clamped into 0 … 1.
    x_ = std::clamp(x_mapper_->WidgetValue(), 0.0f, 1.0f);
    y_ = std::clamp(y_mapper_->WidgetValue(), 0.0f, 1.0f);
    // Each mapper change repaints; the destructor clears these callbacks.
    x_mapper_->set_on_change([this](float v) {
        x_ = std::clamp(v, 0.0f, 1.0f);
        Invalidate();
    });
    y_mapper_->set_on_change([this](float v) {
        y_ = std::clamp(v, 0.0f, 1.0f);
        Invalidate();
    });
}

MyBmpCtrl_Joystick::~MyBmpCtrl_Joystick() {
    x_mapper_->set_on_change({});
    y_mapper_->set_on_change({});
}

void MyBmpCtrl_Joystick::Paint(PaintContext& pc) {
    if (!bitmap_ || !(flags() & display_flag::kActive)) return;
    const BitmapDescription& d = bitmap_->description;
    const int cx = static_cast<int>(x_ * static_cast<float>(width()));
    // y is flipped so 1 is at the top; the bitmap is centred on the point.
    const int cy = static_cast<int>((1.0f - y_) * static_cast<float>(height()));
    DrawBitmapGamma(pc, *bitmap_, cx - d.frame_width / 2, cy - d.frame_height / 2, d.frame_width,
                    d.frame_height, 0, 0);
}

void MyBmpCtrl_Joystick::OnButtonDown(Point p, unsigned /*modifiers*/) {
    if (!bitmap_ || (flags() & display_flag::kNotEditable)) return;
    TakeCapture();
    x_mapper_->Gesture(true, view());
    y_mapper_->Gesture(true, view());
    last_ = p;
}

void MyBmpCtrl_Joystick::OnMouseMove(Point p, unsigned modifiers) {
    if (!bitmap_ || (flags() & display_flag::kNotEditable)) return;
    // 0.005 per pixel, 0.001 with Ctrl; upward motion raises y.
    const float k = (modifiers & platform::kControl) ? 0.001f : 0.005f;
    const float x = std::clamp(x_ + static_cast<float>(p.x - last_.x) * k, 0.0f, 1.0f);
    const float y = std::clamp(y_ - static_cast<float>(p.y - last_.y) * k, 0.0f, 1.0f);
    last_ = p;
    // Nothing changes when clamping holds both values, as when dragging against an edge.
    if (x == x_ && y == y_) return;
    Invalidate();
    // Each value that changed goes to its own parameter.
    if (x != x_) x_mapper_->WidgetChanged(x_ = x);
    if (y != y_) y_mapper_->WidgetChanged(y_ = y);
    Invalidate();
}

void MyBmpCtrl_Joystick::OnButtonUp(Point /*p*/, unsigned /*modifiers*/) {
    if (!bitmap_ || (flags() & display_flag::kNotEditable)) return;
    ReleaseCapture();
    // Ends the gestures begun in OnButtonDown.
    x_mapper_->Gesture(false, view());
    y_mapper_->Gesture(false, view());
}

}  // namespace md
