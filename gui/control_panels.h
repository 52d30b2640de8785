// What the control modules show on the panel: the slider module's widget chosen by its
// "Appearance" (knobs, sliders, buttons from the skin), its title and, with "Show Readout",
// its value as text.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "gui/visual_object.h"
#include "parameters/param_watcher.h"

namespace md {

class CControl;

// The skin image each "Appearance" of the slider module uses; empty for the appearances
// without one (none, the native slider and button).
struct SliderLook {
    const char* image = "";
    bool toggle = false;
};
SliderLook SliderLookFor(int appearance);

// A number as readouts and text fields show it: `decimals` places, or, when negative, 4 below
// 0.1, 2 up to 10, else 1.
std::string FormatNumber(double value, int decimals);

// A line of text showing a control's value, kept current.
class CMyTextLabel : public CPaintObject, public ParamWatcher {
public:
    CMyTextLabel(CControl& control, const Rect& rect);
    ~CMyTextLabel() override;
    std::string Text() const;
    void Paint(PaintContext& pc) override;
    void OnParamValueChanged() override { Invalidate(); }

private:
    CControl& control_;
};

// The panel element of a control module; null for one this file doesn't show.
std::unique_ptr<CVisualOb> MakeControlPanel(CControl& control);

}  // namespace md
