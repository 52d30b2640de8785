// The panel of "GenProg": the spectrograms its unit measured, frames from left to right and
// bands from the bottom up, in one of four views: the target's, the clone's, their difference,
// or one band of both over time. A strip along the top holds "<STOP>" (no more candidates are
// bred), the score and "<NEXT>" (the next view). A click on a spectrogram picks the band under
// it and shows that band; a click on the band view goes back to the difference.
//
// User-interface thread only.
#pragma once

#include "gui/visual_object.h"

namespace md {

class Ctl_GenProg;

class CGenProgPanel : public CPaintObject {
public:
    enum View { kTargetView, kCloneView, kDifferenceView, kBandView, kViewCount };
    static constexpr int kStripHeight = 14;
    static constexpr int kLabelWidth = 48;

    // `doc` must outlive the panel or tell it of its end (kDestroyed).
    CGenProgPanel(Ctl_GenProg& doc, const Rect& rect);

    View shown_view() const { return view_; }
    int band() const { return band_; }
    // Where the labels and the plot lie (own coordinates).
    Rect StopRect() const { return {0, 0, kLabelWidth, kStripHeight}; }
    Rect NextRect() const { return {width() - kLabelWidth, 0, width(), kStripHeight}; }
    Rect PlotRect() const { return {0, kStripHeight, width(), height()}; }
    // The band shown at a height of the plot (0 at the bottom).
    int BandAt(int y) const;

    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;

    // The document scored a pass: repaint. Its end: forget it.
    void OnNotify(Notifier& sender, int code, int argument) override;

private:
    void PaintSpectrogram(PaintContext& pc);
    void PaintBand(PaintContext& pc);
    void PaintStrip(PaintContext& pc);

    Ctl_GenProg* doc_;  // null once it is gone
    View view_ = kTargetView;
    int band_ = 0;
};

}  // namespace md
