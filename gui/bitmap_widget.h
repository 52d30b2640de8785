// The skinned bitmap widget of the panel: knobs, sliders, buttons and bar graphs drawn from a
// skin image's frames, with the mouse behaviour the image's description asks for (click,
// step, rotary, horizontal or vertical drag). Its value runs from 0 to 100; its mapper carries
// value × 0.01 to what it controls and pushes changes back.
//
// User-interface thread only.
#pragma once

#include <memory>

#include "gui/control_mapper.h"
#include "gui/skin_manager.h"
#include "gui/visual_object.h"

namespace md {

class CMyBmpCtrl : public CPaintObject {
public:
    // Drag steps per pixel, and with Ctrl held.
    static constexpr float kDragStep = 0.5f;
    static constexpr float kFineDragStep = 0.1f;

    // `bitmap` may be empty (the widget then neither draws nor reacts); `toggle` makes a
    // click-mode button keep its state between presses.
    CMyBmpCtrl(CDocOb* object, Point at, BitmapRef bitmap, std::unique_ptr<control_mapper_base> mapper,
               bool toggle);
    ~CMyBmpCtrl() override;

    float value() const { return value_; }
    // The pixel offset the value shows at (a frame's source row, a handle's offset, a lit
    // height), from the rules of the image's type.
    int position() const { return position_; }
    const SkinBitmap* bitmap() const { return bitmap_.get(); }

    // From the bound value's side: value × 100 shown; repaints only when the position moved.
    void SetFromBound(float bound);
    // From the mouse: clamped; an unchanged value is ignored; the mapper gets value × 0.01.
    void SetFromMouse(float value);

    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnButtonUp(Point p, unsigned modifiers) override;
    void OnMouseMove(Point p, unsigned modifiers) override;
    std::string HintText() const override { return mapper_ ? mapper_->Hint() : std::string(); }

    // The display position of `value` for `bitmap` (exposed for tests).
    static int PositionFor(const SkinBitmap& bitmap, float value);

private:
    void UpdatePosition();
    void Step();
    void RotaryDrag(Point p, unsigned modifiers);
    int mode() const;

    BitmapRef bitmap_;
    std::unique_ptr<control_mapper_base> mapper_;
    bool toggle_;
    float value_ = 0.0f;
    int position_ = 0;
    float accumulator_ = 0.0f;  // rotary: > 0 circling, otherwise dragging
    Point last_point_;          // one drag at a time, so one point would do for all widgets
};

}  // namespace md
