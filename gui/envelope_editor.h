// The envelope editor of a "Multistage Env": its points drawn over time (left to right) and
// level (0 at the bottom, 10 V at the top), joined from the start at (0, 0). The mouse drags a
// point (its time stays between its neighbours'); the context menu adds a point, deletes one
// and makes one the sustain point or the last. Every change is written to the control's value
// for the current patch, from which the engine takes its segments.
//
// User-interface thread only.
#pragma once

#include <vector>

#include "gui/visual_object.h"
#include "modules/envelope_shape.h"
#include "parameters/param_watcher.h"

namespace md {

class CControl;

class CMyEnvelopeEditor : public CPaintObject, public ParamWatcher {
public:
    static constexpr int kAddPointCommand = 34980;
    static constexpr int kDeletePointCommand = 34981;
    static constexpr int kSustainPointCommand = 34982;
    static constexpr int kLastPointCommand = 34983;

    // `control` must outlive the editor or tell it of its end (kDestroyed).
    CMyEnvelopeEditor(CControl& control, const Rect& rect);
    ~CMyEnvelopeEditor() override;

    const std::vector<EnvelopeEditorPoint>& points() const { return points_; }
    // The seconds the width shows: a quarter more than the last point's time, at least 1.
    float TimeSpan() const;
    // Pixel position of a point, and the point nearest to a pixel within a few pixels (-1:
    // none).
    Point PixelOf(const EnvelopeEditorPoint& p) const;
    int PointNear(Point p) const;

    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnMouseMove(Point p, unsigned modifiers) override;
    void OnButtonUp(Point p, unsigned modifiers) override;
    void AddMenuItems(std::vector<platform::MenuItem>& items) override;
    void OnCommand(int command, Point p) override;
    void OnParamValueChanged() override;

private:
    void Reload();
    void Store();
    EnvelopeEditorPoint PointAt(Point p) const;

    std::vector<EnvelopeEditorPoint> points_;
    int dragged_ = -1;
    float drag_span_ = 1.0f;  // the time span kept while dragging, so the scale stays put
    int menu_point_ = -1;
};

}  // namespace md
