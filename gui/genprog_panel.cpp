/*
 * Paints a GenProg document's target and clone spectrograms and switches between its views on
 * clicks. Paint fills the background, draws the chosen view from the document's link stores, then
 * the strip with labels and score, and finally a frame. The spectrogram views write pixels
 * straight into the tile. The band view and the strip draw with Cairo under a clip that is saved
 * and restored around them. Both stores are read as frame-major arrays of kFrames by kBands
 * values. Once the document reports its end, only the background, the strip labels and the frame
 * are drawn.
 */
#include "gui/genprog_panel.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/paint_context.h"
#include "modules/genprog_doc.h"

namespace md {

namespace {

constexpr uint32_t kBackground = 0x000000;
constexpr uint32_t kStrip = 0x303030;
constexpr uint32_t kFrame = 0x606060;
// A value of 1.5 shows at half brightness; 3 and above show at full brightness.
constexpr float kLoudest = 3.0f;  // band values shown at full brightness

// A band value as a shade: black to green (spectrograms) or to red (differences).
uint32_t Shade(float v, bool red) {
    const float x = std::clamp(v / kLoudest, 0.0f, 1.0f);  // NaN gives 0 too
    const auto level = static_cast<uint32_t>(std::lround((x == x ? x : 0.0f) * 255.0f));
    // Shifts bind tighter than the ors, so the green shade puts level in the green byte and a
    // third of it in red and blue. For example, v = 1.5 gives level 128 (the lround of 127.5),
    // green 128, and red and blue 42. The red shade uses the red byte only.
    return red ? level << 16 : level << 8 | level / 3 << 16 | level / 3;
}

}  // namespace

CGenProgPanel::CGenProgPanel(Ctl_GenProg& doc, const Rect& rect)
    : CPaintObject(&doc, rect), doc_(&doc) {}

void CGenProgPanel::OnNotify(Notifier& sender, int code, int argument) {
    // Returns without the base handling; afterwards Paint draws no document data, since every data
    // path checks doc_ first.
    if (code == param_notify::kDestroyed) {
        doc_ = nullptr;
        return;
    }
    CPaintObject::OnNotify(sender, code, argument);
}

int CGenProgPanel::BandAt(int y) const {
    const Rect plot = PlotRect();
    const int h = std::max(plot.bottom - plot.top, 1);
    // Rows above or below the plot are clamped to its top or bottom row.
    const int from_bottom = std::clamp(plot.bottom - 1 - y, 0, h - 1);
    // With h rows, the bottom row gives band 0 and the top row gives (h-1)*kBands/h, which is
    // still below kBands.
    return std::min(from_bottom * GenProgLink::kBands / h, GenProgLink::kBands - 1);
}

void CGenProgPanel::OnButtonDown(Point p, unsigned /*modifiers*/) {
    // Clicks in the strip between the two labels return without a repaint.
    if (p.y < kStripHeight) {
        if (p.x < kLabelWidth) {
            if (doc_ != nullptr) doc_->StopRun();
        } else if (p.x >= width() - kLabelWidth) {
            // The four views cycle, so NEXT from the band view goes back to the target view.
            view_ = static_cast<View>((view_ + 1) % kViewCount);
        } else {
            return;
        }
    } else if (view_ == kBandView) {
        view_ = kDifferenceView;
    } else {
        band_ = BandAt(p.y);
        // A click in the target, clone or difference view picks the band under the pointer.
        view_ = kBandView;
    }
    Invalidate();
}

void CGenProgPanel::Paint(PaintContext& pc) {
    pc.FillRect({0, 0, width(), height()}, kBackground);
    if (doc_ != nullptr) {
        if (view_ == kBandView) {
            PaintBand(pc);
        } else {
            PaintSpectrogram(pc);
        }
    }
    PaintStrip(pc);
    pc.FrameRect({0, 0, width(), height()}, kFrame);
}

void CGenProgPanel::PaintSpectrogram(PaintContext& pc) {
    const GenProgLink& link = *doc_->link();
    const Rect plot = PlotRect();
    const int w = std::max(plot.right - plot.left, 1);
    // Only the pixels inside both the plot and the clip box.
    const Rect clip = pc.ClipBox();
    // Intersected so the pixel writes stay inside both the plot and the area being repainted.
    const int left = std::max(plot.left, clip.left);
    const int right = std::min(plot.right, clip.right);
    const int top = std::max(plot.top, clip.top);
    const int bottom = std::min(plot.bottom, clip.bottom);
    // Pending Cairo drawing is flushed before the pixels are written directly, and PixelsChanged
    // afterwards tells the context they changed outside Cairo.
    pc.FlushCairo();
    for (int y = top; y < bottom; ++y) {
        const int band = BandAt(y);
        for (int x = left; x < right; ++x) {
            // Each column maps to frame (x - plot.left) * kFrames / w; the min keeps the last
            // column in range.
            const int frame = std::min((x - plot.left) * GenProgLink::kFrames / w,
                                       GenProgLink::kFrames - 1);
            // Frame-major: all bands of frame 0 come first, then those of frame 1, and so on.
            const auto cell = static_cast<size_t>(frame * GenProgLink::kBands + band);
            const float t = link.target_store[cell];
            const float c = link.clone_store[cell];
            uint32_t colour = 0;
            switch (view_) {
                case kTargetView: colour = Shade(t, false); break;
                case kCloneView: colour = Shade(c, false); break;
                // The difference view shows the absolute difference in red; the band view never
                // gets here, because Paint sends it to PaintBand.
                default: colour = Shade(std::fabs(t - c), true); break;
            }
            *pc.PixelAt(x, y) = colour;
        }
    }
    pc.PixelsChanged();
}

void CGenProgPanel::PaintBand(PaintContext& pc) {
    const GenProgLink& link = *doc_->link();
    const Rect plot = PlotRect();
    const double w = std::max(plot.right - plot.left, 1);
    // Levels 0..1 from the centre of the second row from the bottom (the frame takes the
    // last) to that of the second from the top.
    const double h = std::max(plot.bottom - plot.top - 3, 1);
    cairo_t* cr = pc.cairo();
    // The save and restore keep this clip and the source colour from reaching the strip painting.
    cairo_save(cr);
    cairo_rectangle(cr, plot.left, plot.top, plot.right - plot.left, plot.bottom - plot.top);
    cairo_clip(cr);
    cairo_set_line_width(cr, 1.0);
    // The target green, the clone red.
    const std::vector<float>* stores[] = {&link.target_store, &link.clone_store};
    const double colours[][3] = {{0.4, 0.9, 0.4}, {0.9, 0.35, 0.3}};
    for (int s = 0; s < 2; ++s) {
        cairo_set_source_rgb(cr, colours[s][0], colours[s][1], colours[s][2]);
        for (int f = 0; f < GenProgLink::kFrames; ++f) {
            const float v = (*stores[s])[static_cast<size_t>(f * GenProgLink::kBands + band_)];
            const double level = std::clamp(static_cast<double>(v) / kLoudest, 0.0, 1.0);
            // Each frame's point lies at the centre of its share of the plot's width.
            const double x = plot.left + (f + 0.5) * w / GenProgLink::kFrames;
            const double y = plot.bottom - 1.5 - level * h;
            // One path per store is started at frame 0 and stroked once, so the clone's red line
            // is drawn over the target's green.
            if (f == 0) cairo_move_to(cr, x, y);
            else cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void CGenProgPanel::PaintStrip(PaintContext& pc) {
    pc.FillRect({0, 0, width(), kStripHeight}, kStrip);
    cairo_t* cr = pc.cairo();
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width(), kStripHeight);
    cairo_clip(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10.0);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    const double baseline = kStripHeight - 3.5;
    cairo_move_to(cr, 3, baseline);
    cairo_show_text(cr, "<STOP>");
    cairo_move_to(cr, width() - kLabelWidth + 3, baseline);
    cairo_show_text(cr, "<NEXT>");
    if (doc_ != nullptr) {
        // Indexed by view_, in the enum's order.
        static const char* const kViewNames[] = {"target", "clone", "difference", "band"};
        char text[96];
        // An unscored document shows "measuring". In compare mode, or before any candidate is
        // evaluated, it shows the last score. Otherwise it shows the best score, the number
        // evaluated, and whether breeding has stopped.
        if (doc_->last_score() == Ctl_GenProg::kUnscored) {
            std::snprintf(text, sizeof text, "%s  measuring", kViewNames[view_]);
        } else if (doc_->mode() == Ctl_GenProg::kCompare || doc_->evaluated() == 0) {
            std::snprintf(text, sizeof text, "%s  score %.3f", kViewNames[view_],
                          static_cast<double>(doc_->last_score()));
        } else {
            std::snprintf(text, sizeof text, "%s  best %.3f  n %d%s", kViewNames[view_],
                          static_cast<double>(doc_->best_score()), doc_->evaluated(),
                          doc_->stopped() ? "  stopped" : "");
        }
        cairo_move_to(cr, kLabelWidth + 4, baseline);
        cairo_show_text(cr, text);
    }
    cairo_restore(cr);
}

}  // namespace md
