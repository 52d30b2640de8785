/*
 * Paints and runs the text widgets and steps typed parameters. The label and button each fill a
 * plate colour and then draw their text inset through SkinManager::DrawText. The button and spin
 * arrows take mouse capture on button down and release it on button up. The button passes 1 and 0
 * to its control mapper inside a gesture, and the arrows pass signed step counts to their Stepper.
 * StepParameter turns a step count into new value text for each parameter type and writes it
 * inside one reported edit gesture.
 */
#include "gui/text_widgets.h"

#include <algorithm>
#include <cstdlib>

#include <cairo.h>

#include "document/it_enum_list.h"
#include "gui/paint_context.h"
#include "gui/panel_view.h"
#include "gui/skin_manager.h"
#include "parameters/generic_parameter.h"

namespace md {
namespace {

// Plate colours in 0x00RRGGBB, as PaintContext::FillRect takes them here.
constexpr uint32_t kDarkPlate = 0x24282E;
constexpr uint32_t kLightPlate = 0xFFFFFF;
// The spin arrows, in the shade of the plain widgets' pressed edge.
constexpr uint32_t kArrow = 0x505860;

// Perceived brightness of 0x00RRGGBB, 0 … 255.
int Brightness(uint32_t rgb) {
    const int r = static_cast<int>(rgb >> 16 & 0xFF);
    const int g = static_cast<int>(rgb >> 8 & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    // The weights sum to 1000, so white gives 255; pure red 0xFF0000 gives 76.
    return (r * 299 + g * 587 + b * 114) / 1000;
}

// 0x00RRGGBB as a skin stores colours (0x00BBGGRR).
int32_t RgbToSkinColour(uint32_t rgb) {
    return static_cast<int32_t>(SkinColourToRgb(rgb));  // the swap is its own inverse
}

// Text on a plate inside `box`.
void DrawPlatedText(PaintContext& pc, const SkinFontInfo& style, uint32_t plate,
                    const std::string& text, const Rect& box, int alignment) {
    // The plate fills the whole box; passing false to DrawText means no style background and
    // kTextFromStyle resolves to left.
    pc.FillRect(box, plate);
    SkinManager::Instance().DrawText(
        pc, style, text,
        {box.left + CMyTextLabel2::kInset, box.top, box.right - CMyTextLabel2::kInset, box.bottom},
        alignment, false);
}

}  // namespace

uint32_t TextPlateColour(const SkinFontInfo& style) {
    if (style.background_colour >= 0) {
        return SkinColourToRgb(static_cast<uint32_t>(style.background_colour));
    }
    // White text (255) gets the dark plate, black (0) the white plate; the split is at 128.
    return Brightness(SkinColourToRgb(static_cast<uint32_t>(style.colour))) >= 128 ? kDarkPlate
                                                                                   : kLightPlate;
}

// ---- CMyTextLabel2 ---------------------------------------------------------------------------

void CMyTextLabel2::Paint(PaintContext& pc) {
    // An inactive widget paints nothing.
    if (!(flags() & display_flag::kActive)) return;
    const SkinFontInfo& style = SkinManager::Instance().TextStyle(skin(), style_name());
    DrawPlatedText(pc, style, TextPlateColour(style), Text(), {0, 0, width(), height()},
                   alignment());
}

// ---- CMyTextButton ---------------------------------------------------------------------------

CMyTextButton::CMyTextButton(CDocOb* object, const Rect& rect, std::string text, std::string style,
                             std::unique_ptr<control_mapper_base> mapper)
    : CPaintObject(object, rect),
      text_(std::move(text)),
      style_(std::move(style)),
      mapper_(std::move(mapper)) {
    // The mapper is dereferenced here and throughout, so it must not be null.
    if (!mapper_->Hint().empty()) set_flags(flags() | display_flag::kHasHint);
}

CMyTextButton::~CMyTextButton() = default;

void CMyTextButton::Paint(PaintContext& pc) {
    if (!(flags() & display_flag::kActive)) return;
    // A copy, so the swap below never touches the style the skin keeps.
    SkinFontInfo style = SkinManager::Instance().TextStyle(skin(), style_);
    uint32_t plate = TextPlateColour(style);
    if (pressed_) {
        // Held: the text's colour becomes the plate and the plate's the text.
        const uint32_t text = SkinColourToRgb(static_cast<uint32_t>(style.colour));
        style.colour = RgbToSkinColour(plate);
        plate = text;
    }
    DrawPlatedText(pc, style, plate, text_, {0, 0, width(), height()}, kTextCentre);
}

void CMyTextButton::OnButtonDown(Point /*p*/, unsigned /*modifiers*/) {
    // A press on a non-editable button is ignored, so pressed_ stays false and the matching
    // OnButtonUp returns early.
    if (flags() & display_flag::kNotEditable) return;
    TakeCapture();
    mapper_->Gesture(true, view());
    pressed_ = true;
    Invalidate();
    mapper_->WidgetChanged(1.0f);
}

void CMyTextButton::OnButtonUp(Point /*p*/, unsigned /*modifiers*/) {
    // A release without a recorded press, such as one after a non-editable press, does nothing.
    if (!pressed_) return;
    ReleaseCapture();
    pressed_ = false;
    Invalidate();
    // The gesture closes before the 0 is sent, so the mapper acts outside the gesture.
    mapper_->Gesture(false, view());
    // Last: the release may act on the panel (a file loaded, the panel rebuilt).
    mapper_->WidgetChanged(0.0f);
}

// ---- CMySpinButtonCtrl -----------------------------------------------------------------------

CMySpinButtonCtrl::CMySpinButtonCtrl(CDocOb* object, const Rect& rect, Stepper step,
                                     std::string hint)
    : CPaintObject(object, rect), step_(std::move(step)), hint_(std::move(hint)) {
    if (!hint_.empty()) set_flags(flags() | display_flag::kHasHint);
}

void CMySpinButtonCtrl::Paint(PaintContext& pc) {
    if (!(flags() & display_flag::kActive)) return;
    const int w = width();
    // Height 18 gives mid 9: halves 0…9 and 9…18.
    const int mid = height() / 2;
    const Rect halves[2] = {{0, 0, w, mid}, {0, mid, w, height()}};
    // The upper half looks pressed while held_ is 1, the lower while it is -1.
    for (int i = 0; i < 2; ++i) PaintPlainFace(pc, halves[i], held_ == (i == 0 ? 1 : -1));
    // The arrows: a triangle pointing up in the upper half, down in the lower.
    cairo_t* cr = pc.cairo();
    cairo_set_source_rgb(cr, (kArrow >> 16 & 0xFF) / 255.0, (kArrow >> 8 & 0xFF) / 255.0,
                         (kArrow & 0xFF) / 255.0);
    const double cx = w / 2.0;
    // Width 12, height 18: min(3, 3.5) = 3, giving triangles 6 wide and 3 high about each half's
    // centre; never under 1.
    const double half = std::max(1.0, std::min(w / 2.0 - 3.0, mid / 2.0 - 1.0));
    const double up_y = mid / 2.0, down_y = mid + (height() - mid) / 2.0;
    cairo_move_to(cr, cx - half, up_y + half / 2);
    cairo_line_to(cr, cx + half, up_y + half / 2);
    cairo_line_to(cr, cx, up_y - half / 2);
    cairo_close_path(cr);
    cairo_move_to(cr, cx - half, down_y - half / 2);
    cairo_line_to(cr, cx + half, down_y - half / 2);
    cairo_line_to(cr, cx, down_y + half / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void CMySpinButtonCtrl::OnButtonDown(Point p, unsigned modifiers) {
    if (flags() & display_flag::kNotEditable) return;
    TakeCapture();
    // A click exactly on the middle row counts as the lower half.
    held_ = p.y < height() / 2 ? 1 : -1;
    Invalidate();
    // One step is sent per press, multiplied by kShiftStep with Shift.
    if (step_) step_(held_ * ((modifiers & platform::kShift) ? kShiftStep : 1));
}

void CMySpinButtonCtrl::OnButtonUp(Point /*p*/, unsigned /*modifiers*/) {
    if (held_ == 0) return;
    ReleaseCapture();
    held_ = 0;
    Invalidate();
}

void CMySpinButtonCtrl::OnWheel(Point /*p*/, int steps, unsigned modifiers) {
    // Wheel notches step directly, without capture or a held arrow, and a zero count does nothing.
    if ((flags() & display_flag::kNotEditable) || steps == 0 || !step_) return;
    step_(steps * ((modifiers & platform::kShift) ? kShiftStep : 1));
}

void StepParameter(generic_parameter& parameter, int steps, PanelView* view) {
    if (steps == 0 || !parameter.IsValueEditable()) return;
    std::string text;
    switch (parameter.GetDataType()) {
        case PT_ENUM: {
            it_enum_list list(parameter.GetMetaText());
            const int32_t n = list.size();
            if (n < 1) return;
            int64_t index = 0;
            // The current value is read as a decimal prefix; if it is not in the list, index stays
            // 0 and the step count is ignored. With values 0, 5, 10, current "5" and +3 steps,
            // index 4 clamps to 2, giving "10".
            if (list.FindValue(ReadDecimalPrefix(parameter.GetValueText()))) {
                // 64-bit so a huge step count cannot overflow before the clamp.
                index = list.CurrentItem().index + static_cast<int64_t>(steps);
            }
            index = std::clamp<int64_t>(index, 0, n - 1);
            if (!list.FindIndex(static_cast<int32_t>(index))) return;
            text = std::to_string(list.CurrentItem().value);
            break;
        }
        case PT_FLOAT:
        case PT_DOUBLE:
        case PT_INT: {
            // Unreadable text reads as 0; there is no range limit here, so every numeric type
            // moves by whole units.
            const double x = std::strtod(parameter.GetValueText().c_str(), nullptr);
            text = NumberText(x + steps);
            break;
        }
        case PT_BOOL:
            // Any positive count gives "1", any negative "0".
            text.assign(1, steps > 0 ? '1' : '0');
            break;
        default:
            return;
    }
    // An unchanged value writes nothing and reports no gesture.
    if (text == parameter.GetValueText()) return;
    // The write is bracketed by begin and end reports so the view sees a single edit.
    if (view) view->ReportEditGesture(parameter, true);
    parameter.SetValueText(text);
    if (view) view->ReportEditGesture(parameter, false);
}

}  // namespace md
