/*
 * Draws a wave shaper's transfer curve, lets the mouse edit a point-based curve, and builds the
 * shaper's panel. The editor watches the module's "shape" parameter: Reload copies its text and,
 * for point curves, parses it into ShapePoints. A drag edits those points and writes their text
 * straight back, and parameter notifications are ignored during the drag so the points aren't
 * replaced by a reparse of that same text. Formula curves are only drawn, by evaluating the
 * formula at each pixel column through CurveAt; MakeWaveShapePanel pairs such an editor with a
 * text field bound to the same parameter.
 */
#include "gui/curve_editor.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "document/drawing_modules.h"
#include "document/module.h"
#include "document/plug.h"
#include "gui/control_panels.h"
#include "gui/paint_context.h"
#include "media/evaluator.h"
#include "parameters/generic_parameter.h"
#include "modules/wave_shaper.h"

namespace md {

namespace {

constexpr uint32_t kBackground = 0xFFFFFF;
constexpr uint32_t kAxes = 0xC0C0C0;
constexpr uint32_t kFrame = 0x404040;
constexpr int kFormulaFieldHeight = 16;

}  // namespace

CMyCurveEditor::CMyCurveEditor(CDocOb* object, const Rect& rect, Kind kind,
                               generic_parameter& shape)
    : CPaintObject(object, rect), kind_(kind) {
    Watch(&shape);
}

CMyCurveEditor::~CMyCurveEditor() {
    Watch(nullptr);
}

void CMyCurveEditor::Reload() {
    // When there is no watched parameter, the shape becomes empty text.
    shape_ = watched() != nullptr ? watched()->GetValueText() : std::string();
    // Formula text is kept as it is, for CurveAt; only point text is parsed.
    if (kind_ == Kind::kPoints) points_.Parse(shape_);
}

void CMyCurveEditor::OnParamValueChanged() {
    if (selected_ >= 0) return;
    Reload();
    Invalidate();
}

double CMyCurveEditor::CurveAt(double x) const {
    if (kind_ == Kind::kFormula) return EvaluateFormula(shape_, x);
    // Straight lines between the points, in volts.
    const auto& p = points_.points();
    // Points live in a 0 … 100 space: input -5 V maps to 0, 0 V to 50, and +5 V to 100. A point's
    // y is 0 at +5 V and 100 at -5 V, hence volts = 5 - y × 0.1.
    const double px = (x + 5.0) * 10.0;
    for (size_t i = 1; i < p.size(); ++i) {
        // Takes the first segment whose right end is at or past px and whose width is positive.
        // For points (40, 50) and (60, 30) at x = 0.5 V: px is 55, t is 0.75, y is 35, and the
        // result is 1.5 V.
        if (px <= p[i].x && p[i].x > p[i - 1].x) {
            const double t = std::clamp((px - p[i - 1].x) / (p[i].x - p[i - 1].x), 0.0, 1.0);
            return 5.0 - (p[i - 1].y + t * (p[i].y - p[i - 1].y)) * 0.1;
        }
    }
    // Past the last point, the curve holds that point's level.
    return 5.0 - p.back().y * 0.1;
}

void CMyCurveEditor::Paint(PaintContext& pc) {
    const int w = width();
    const int h = height();
    pc.FillRect({0, 0, w, h}, kBackground);
    pc.FillRect({0, h / 2, w, h / 2 + 1}, kAxes);
    pc.FillRect({w / 2, 0, w / 2 + 1, h}, kAxes);
    pc.FrameRect({0, 0, w, h}, kFrame);
    // A widget smaller than 2 pixels either way gets only its background, axes and frame; this
    // also keeps w - 1 below from being 0.
    if (w < 2 || h < 2) return;

    cairo_t* cr = pc.cairo();
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    // The clip keeps the curve and the handles inside the frame, and cairo_restore undoes both the
    // clip and the colour.
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.0, 100.0 / 255.0, 0.0);
    cairo_set_line_width(cr, 1.0);
    auto to_y = [h](double volts) {
        // +5 V maps to the top and -5 V to the bottom. Values far out of range are clamped to one
        // pixel beyond the edges, so they draw as a line along the border.
        return std::clamp((5.0 - volts) * h / 10.0, -1.0, h + 1.0);
    };
    if (kind_ == Kind::kPoints) {
        const auto& p = points_.points();
        for (size_t i = 0; i < p.size(); ++i) {
            // Point curves are drawn straight from the point percentages scaled to the widget, not
            // through CurveAt.
            const double x = p[i].x * w / 100.0;
            const double y = p[i].y * h / 100.0;
            if (i == 0) {
                cairo_move_to(cr, x, y);
            } else {
                cairo_line_to(cr, x, y);
            }
        }
        cairo_stroke(cr);
        for (const auto& point : p) {
            // Each point gets a 6 × 6 handle centred on it, and all handles are stroked in one
            // pass.
            cairo_rectangle(cr, point.x * w / 100.0 - 3.0, point.y * h / 100.0 - 3.0, 6.0, 6.0);
        }
        cairo_stroke(cr);
    } else {
        for (int px = 0; px < w; ++px) {
            // Column 0 is -5 V and column w - 1 is +5 V: with w = 101, column 50 is 0 V.
            const double v = CurveAt(px * 10.0 / (w - 1) - 5.0);
            // Non-finite results, such as from a formula that fails, are drawn on the 0 V axis.
            const double y = std::isfinite(v) ? to_y(v) : h / 2.0;
            if (px == 0) {
                cairo_move_to(cr, px + 0.5, y);
            } else {
                cairo_line_to(cr, px + 0.5, y);
            }
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    pc.FlushCairo();
}

void CMyCurveEditor::OnButtonDown(Point p, unsigned) {
    if (kind_ != Kind::kPoints || (flags() & display_flag::kNotEditable)) return;
    // On a miss, selected_ stays -1, so the move and release handlers do nothing and no capture is
    // taken.
    selected_ = points_.HitTest(p.x, p.y, width(), height());
    if (selected_ < 0) return;
    last_ = p;
    TakeCapture();
}

void CMyCurveEditor::OnMouseMove(Point p, unsigned) {
    if (selected_ < 0) return;
    points_.Drag(selected_, p.x - last_.x, p.y - last_.y, width(), height());
    last_ = p;
    shape_ = points_.Text();
    // Writing the text sets off OnParamValueChanged, and the selected_ test there makes it skip
    // the reload.
    if (generic_parameter* shape = watched()) shape->SetValueText(shape_);
    Invalidate();
}

void CMyCurveEditor::OnButtonUp(Point, unsigned) {
    if (selected_ < 0) return;
    // Clearing the selection lets later notifications reload the points again.
    selected_ = -1;
    ReleaseCapture();
    Invalidate();
}

std::unique_ptr<CVisualOb> MakeWaveShapePanel(CUG& module, const Rect& rect) {
    CPlug2* shape = module.FindPlug("shape");
    if (shape == nullptr) return nullptr;
    const bool formula = dynamic_cast<Ctl_WaveShape2*>(&module) != nullptr;
    // An empty shape is given the type's default before any editor reads it.
    if (shape->value().empty()) {
        shape->SetValueText(formula ? ug_wave_shaper2::kDefaultFormula
                                    : ug_wave_shaper::kDefaultShape);
    }
    if (!formula) {
        return std::make_unique<CMyCurveEditor>(&module, rect, CMyCurveEditor::Kind::kPoints,
                                                *shape);
    }
    auto group = std::make_unique<CGroup>(&module, rect);
    const int w = rect.right - rect.left;
    // The curve takes all but the bottom 16 pixels: a rect 116 high gives a curve 100 high and a
    // field at 100 … 116. A rect shorter than 16 gives a curve of height 0.
    const int h = std::max(0, rect.bottom - rect.top - kFormulaFieldHeight);
    group->AddChild(std::make_unique<CMyCurveEditor>(&module, Rect{0, 0, w, h},
                                                     CMyCurveEditor::Kind::kFormula, *shape));
    group->AddChild(std::make_unique<CMyEdit2>(&module, *shape, Rect{0, h, w, h + kFormulaFieldHeight}));
    return group;
}

}  // namespace md
