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

    // The top of the value's range: 100 here, 1 for the 0 … 1 widgets.
    float full() const { return full_; }

    float value() const { return value_; }
    // The pixel offset the value shows at (a frame's source row, a handle's offset, a lit
    // height), from the rules of the image's type.
    int position() const { return position_; }
    const SkinBitmap* bitmap() const { return bitmap_.get(); }

    // From the bound value's side: bound × full() shown; repaints only when the position moved.
    void SetFromBound(float bound);
    // From the mouse: clamped; an unchanged value is ignored; the mapper gets value / full().
    void SetFromMouse(float value);

    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnButtonUp(Point p, unsigned modifiers) override;
    void OnMouseMove(Point p, unsigned modifiers) override;
    std::string HintText() const override { return mapper_ ? mapper_->Hint() : std::string(); }

    // The display position of `value` for `bitmap` (exposed for tests).
    static int PositionFor(const SkinBitmap& bitmap, float value);

protected:
    // The 0 … 1 widgets set `full` to 1.
    CMyBmpCtrl(CDocOb* object, Point at, BitmapRef bitmap,
               std::unique_ptr<control_mapper_base> mapper, bool toggle, float full);
    // The position a value shows at; the 0 … 1 widgets have rules of their own. Needs an image.
    virtual int PositionAt(float value) const { return PositionFor(*bitmap_, value); }
    // Draws a region of the image in the widget's blend.
    virtual void Blit(PaintContext& pc, int x, int y, int w, int h, int src_x, int src_y);
    // Whether the image's type is drawn (the 0 … 1 widgets have no slider type).
    virtual bool Draws(int type) const { return type == 0 || type == 1 || type == 3; }
    // Whether a mouse value goes to the mapper.
    virtual bool Sends() const { return true; }
    // Rotary drag: the accumulator's decay and step, and whether Ctrl also slows circling.
    virtual float AccumulatorDecay() const { return 0.75f; }
    virtual bool FineCircling() const { return false; }

private:
    void UpdatePosition();
    // Step mode: on to the next value whose frame differs (see Step), at most one turn.
    void Step();
    // The value one step after `value`: the next of the last frame index's n + 1 steps.
    float NextStep(float value) const;
    void RotaryDrag(Point p, unsigned modifiers);
    int mode() const;

    BitmapRef bitmap_;
    std::unique_ptr<control_mapper_base> mapper_;
    bool toggle_;
    float full_ = 100.0f;
    float value_ = 0.0f;
    int position_ = 0;
    float accumulator_ = 0.0f;  // rotary: > 0 circling, otherwise dragging
    Point last_point_;          // one drag at a time, so one point would do for all widgets
};

// The 0 … 1 widget: knobs and bar graphs blended in linear light; it sends its value only while
// active, and may choose its frame from the bound value scaled and shifted (a value scale of 0
// means none).
class CMyBmpCtrl2 : public CMyBmpCtrl {
public:
    CMyBmpCtrl2(CDocOb* object, Point at, BitmapRef bitmap,
                std::unique_ptr<control_mapper_base> mapper, bool toggle, float scale = 0.0f,
                float shift = 0.0f);
    // The display position of `value` (0 … 1) for `bitmap`, with an optional scale and shift.
    static int PositionFor2(const SkinBitmap& bitmap, float value, float scale, float shift);

protected:
    int PositionAt(float value) const override;
    void Blit(PaintContext& pc, int x, int y, int w, int h, int src_x, int src_y) override;
    bool Draws(int type) const override { return type == 1 || type == 3; }
    bool Sends() const override { return (flags() & display_flag::kActive) != 0; }
    float AccumulatorDecay() const override { return 0.9f; }
    bool FineCircling() const override { return true; }

private:
    float scale_, shift_;
};

// A 0 … 1 widget drawing a grey image tinted with a colour (knob-type images only).
class CMyBmpCtrlTinted : public CMyBmpCtrl2 {
public:
    CMyBmpCtrlTinted(CDocOb* object, Point at, BitmapRef grey_bitmap,
                     std::unique_ptr<control_mapper_base> mapper, uint32_t rgb);

protected:
    void Blit(PaintContext& pc, int x, int y, int w, int h, int src_x, int src_y) override;
    bool Draws(int type) const override { return type == 1; }

private:
    uint32_t rgb_;
};

// Two values (x, y, 0 … 1 each, y up) moved together by a drag; each goes to its own mapper.
// The image's frame is drawn centred on the point.
class MyBmpCtrl_Joystick : public CPaintObject {
public:
    MyBmpCtrl_Joystick(CDocOb* object, const Rect& rect, BitmapRef bitmap,
                       std::unique_ptr<control_mapper_base> x_mapper,
                       std::unique_ptr<control_mapper_base> y_mapper);
    ~MyBmpCtrl_Joystick() override;
    float x() const { return x_; }
    float y() const { return y_; }

    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnMouseMove(Point p, unsigned modifiers) override;
    void OnButtonUp(Point p, unsigned modifiers) override;

private:
    BitmapRef bitmap_;
    std::unique_ptr<control_mapper_base> x_mapper_, y_mapper_;
    float x_ = 0.0f, y_ = 0.0f;
    Point last_;
};

}  // namespace md
