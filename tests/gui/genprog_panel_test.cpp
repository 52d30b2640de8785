// The "GenProg" panel drawn off screen: each view shows the spectrograms it should, clicks on
// "<NEXT>" and "<STOP>" and on the plot switch views, pick a band and stop the breeding.
#include "gui/genprog_panel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "gui/paint_context.h"
#include "modules/genprog_doc.h"

namespace md {
namespace {

constexpr uint32_t kGreen = 0x55FF55;  // a band at full level
constexpr uint32_t kRed = 0xFF0000;    // a full difference

class GenProgPanelTest : public testing::Test {
protected:
    // 100 pixels wide: one column per frame; the plot below the strip is 64 rows high.
    GenProgPanelTest() : panel(doc, {0, 0, 100, CGenProgPanel::kStripHeight + 64}) {
        GenProgLink& link = *doc.link();
        // The target loud in frame 10, the clone in frame 50, every band.
        for (int b = 0; b < GenProgLink::kBands; ++b) {
            link.target_store[static_cast<size_t>(10 * GenProgLink::kBands + b)] = 3.0f;
            link.clone_store[static_cast<size_t>(50 * GenProgLink::kBands + b)] = 3.0f;
        }
    }

    void Paint() {
        pc.FillRect({0, 0, ScratchTile::kSize, ScratchTile::kSize}, 0x123456);
        panel.Paint(pc);
        pc.FlushCairo();
    }
    uint32_t Pixel(int x, int y) const { return tile.row(y)[x] & 0xFFFFFF; }
    // A pixel of the plot, `row` rows above its bottom.
    uint32_t PlotPixel(int x, int row) const { return Pixel(x, panel.PlotRect().bottom - 1 - row); }
    void Click(int x, int y) { panel.OnButtonDown({x, y}, 0); }
    void ClickNext() { Click(panel.width() - 5, 5); }

    Ctl_GenProg doc;
    CGenProgPanel panel;
    ScratchTile tile;
    PaintContext pc{tile};
};

TEST_F(GenProgPanelTest, EachViewShowsItsSpectrogram) {
    struct Case {
        CGenProgPanel::View view;
        uint32_t at_frame_10;
        uint32_t at_frame_50;
    };
    const Case cases[] = {
        {CGenProgPanel::kTargetView, kGreen, 0},
        {CGenProgPanel::kCloneView, 0, kGreen},
        {CGenProgPanel::kDifferenceView, kRed, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        ASSERT_EQ(panel.shown_view(), c.view);
        Paint();
        for (int row : {1, 32, 62}) {
            EXPECT_EQ(PlotPixel(10, row), c.at_frame_10) << "row " << row;
            EXPECT_EQ(PlotPixel(50, row), c.at_frame_50) << "row " << row;
            EXPECT_EQ(PlotPixel(30, row), 0u) << "a silent frame";
        }
        ClickNext();
    }
    EXPECT_EQ(panel.shown_view(), CGenProgPanel::kBandView);
    ClickNext();
    EXPECT_EQ(panel.shown_view(), CGenProgPanel::kTargetView) << "four views, then around";
}

TEST_F(GenProgPanelTest, TheStripShowsItsLabels) {
    Paint();
    const auto differs = [this](const Rect& r) {
        for (int y = r.top + 1; y < r.bottom - 1; ++y) {
            for (int x = r.left + 1; x < r.right - 1; ++x) {
                if (Pixel(x, y) != 0x303030) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(differs(panel.StopRect())) << "\"<STOP>\" is drawn";
    EXPECT_TRUE(differs(panel.NextRect())) << "\"<NEXT>\" is drawn";
}

TEST_F(GenProgPanelTest, AClickOnTheSpectrogramPicksTheBandUnderIt) {
    struct Case {
        int row;  // above the plot's bottom
        int band;
    };
    const Case cases[] = {{0, 0}, {16, 64}, {32, 128}, {63, 252}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Click(40, panel.PlotRect().bottom - 1 - c.row);
        EXPECT_EQ(panel.shown_view(), CGenProgPanel::kBandView);
        EXPECT_EQ(panel.band(), c.band);
        Click(40, 40);
        EXPECT_EQ(panel.shown_view(), CGenProgPanel::kDifferenceView) << "back from the band";
    }
}

TEST_F(GenProgPanelTest, TheBandViewPlotsBothOverTime) {
    Click(40, panel.PlotRect().bottom - 1 - 32);
    ASSERT_EQ(panel.shown_view(), CGenProgPanel::kBandView);
    Paint();
    // The target's line is at the top at frame 10, the clone's at frame 50; both lie along
    // the bottom elsewhere.
    const auto lit_near = [this](int x, int row) {
        for (int r = std::max(row - 1, 0); r <= row + 1; ++r) {
            if (PlotPixel(x, r) != 0) return true;
        }
        return false;
    };
    EXPECT_TRUE(lit_near(10, 62));
    EXPECT_TRUE(lit_near(50, 62));
    EXPECT_NE(PlotPixel(30, 1), 0u);
    EXPECT_FALSE(lit_near(30, 32)) << "nothing in the middle of a quiet frame";
}

TEST_F(GenProgPanelTest, StopEndsTheBreeding) {
    EXPECT_FALSE(doc.stopped());
    Click(5, 5);
    EXPECT_TRUE(doc.stopped());
    EXPECT_EQ(panel.shown_view(), CGenProgPanel::kTargetView) << "the view stays";
}

}  // namespace
}  // namespace md
