// The wave shapers' panels: the transfer curve drawn in the module's rectangle (x from -5 V
// at the left to +5 V at the right, y from +5 V at the top to -5 V at the bottom) in dark
// green. "WaveShaper" draws its 11 points joined by lines and lets the mouse drag them (at
// half the mouse's speed, in order from left to right, the end points at the edges), writing
// the new point list to its "shape"; "WaveShaper2" draws its formula evaluated at every pixel
// column, with a text field below for the formula.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/visual_object.h"
#include "media/shape_points.h"
#include "parameters/param_watcher.h"

namespace md {

class CUG;
class generic_parameter;

class CMyCurveEditor : public CPaintObject, public ParamWatcher {
public:
    enum class Kind { kPoints, kFormula };
    static constexpr uint32_t kCurveColour = 0x006400;  // RGB 0, 100, 0

    // `shape`: the module's "shape" (its text is the curve; a dragged point list is written
    // back to it). It must outlive the editor or tell it of its end (kDestroyed).
    CMyCurveEditor(CDocOb* object, const Rect& rect, Kind kind, generic_parameter& shape);
    ~CMyCurveEditor() override;

    const ShapePoints& points() const { return points_; }
    int selected() const { return selected_; }
    // The curve's value (volts) at input x (volts), as drawn.
    double CurveAt(double x) const;

    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return kind_ == Kind::kPoints; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnMouseMove(Point p, unsigned modifiers) override;
    void OnButtonUp(Point p, unsigned modifiers) override;
    // A new shape: re-read and repaint (not while a point is dragged: the points here are
    // newer than the text).
    void OnParamValueChanged() override;

private:
    void Reload();

    Kind kind_;
    std::string shape_;
    ShapePoints points_;
    int selected_ = -1;
    Point last_;
};

// The panel of a "WaveShaper" or "WaveShaper2" module in `rect` (a formula module's text
// field takes the bottom 16 pixels). An empty "shape" is given the type's default text first.
// Null when the module has no "shape" plug.
std::unique_ptr<CVisualOb> MakeWaveShapePanel(CUG& module, const Rect& rect);

}  // namespace md
