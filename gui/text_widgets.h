// The text widgets beside the bitmap widgets: a readout on a plate of its own, text that acts
// as a button, and the up/down arrows that step a value one types.
//
// They are drawn here without skin images, in the look of the plain slider and button: the
// text in a skin text style, the arrows as two small raised buttons.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/control_mapper.h"
#include "gui/control_panels.h"
#include "gui/visual_object.h"

namespace md {

class SkinFontInfo;

// The plate a style's text reads on, 0x00RRGGBB: the style's own background when it has one,
// otherwise dark under light text and white under dark text, so that the text reads on any
// panel face.
uint32_t TextPlateColour(const SkinFontInfo& style);

// A readout: a label (see CMyTextLabel) drawn on a plate (TextPlateColour) with a small inset.
class CMyTextLabel2 : public CMyTextLabel {
public:
    static constexpr int kInset = 2;
    using CMyTextLabel::CMyTextLabel;
    void Paint(PaintContext& pc) override;
};

// Text that acts as a button ("[LOAD]"): drawn like a readout, with plate and text colours
// swapped while it is held. Button down sends 1 to the mapper, button up 0, so a momentary
// mapper (control_mapper_event_trig) acts on the release.
class CMyTextButton : public CPaintObject {
public:
    CMyTextButton(CDocOb* object, const Rect& rect, std::string text, std::string style,
                  std::unique_ptr<control_mapper_base> mapper);
    ~CMyTextButton() override;
    const std::string& text() const { return text_; }
    bool pressed() const { return pressed_; }

    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnButtonUp(Point p, unsigned modifiers) override;
    std::string HintText() const override { return mapper_->Hint(); }

private:
    std::string text_;
    std::string style_;
    std::unique_ptr<control_mapper_base> mapper_;
    bool pressed_ = false;
};

// Up and down arrows, one above the other, beside a value one types: a click on the upper
// half steps the value by +1, on the lower half by -1 (by 10 with Shift), and so does each
// notch of the wheel. What a step does is the owner's (see StepParameter).
class CMySpinButtonCtrl : public CPaintObject {
public:
    // Called with +n or -n for each step.
    using Stepper = std::function<void(int)>;
    static constexpr int kShiftStep = 10;

    CMySpinButtonCtrl(CDocOb* object, const Rect& rect, Stepper step, std::string hint = {});
    // The arrow held down: +1 up, -1 down, 0 none.
    int held() const { return held_; }

    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnButtonUp(Point p, unsigned modifiers) override;
    void OnWheel(Point p, int steps, unsigned modifiers) override;
    std::string HintText() const override { return hint_; }

private:
    Stepper step_;
    std::string hint_;
    int held_ = 0;
};

// Steps a parameter by `steps`: a list moves that many entries along its choices, stopping at
// the ends (a value not in the list starts from the first entry); a number moves by that
// many units; a switch turns on for a step up and off for a step down. Other kinds, and a
// value that can't be edited, stay. The change is reported as one gesture in `view` (may be
// null).
void StepParameter(generic_parameter& parameter, int steps, PanelView* view);

}  // namespace md
