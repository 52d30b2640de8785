// The sequencers' panel: which step and row lie under a point, clicks, the wheel and the menu
// editing the document, the pattern operation buttons, and the grid and lamp drawn
// off-screen.
#include "gui/sequencer_panel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/sequencer_doc.h"
#include "gui/control_mapper.h"
#include "gui/control_panels.h"
#include "gui/paint_context.h"
#include "gui/text_widgets.h"
#include "platform/window.h"

namespace md {
namespace {

// Keeps only the low 24 colour bits of a tile pixel, so the checks compare colours and ignore the
// top byte.
uint32_t Pixel(const ScratchTile& tile, int x, int y) {
    return tile.row(y)[x] & 0xFFFFFF;
}

// 16 columns of 8 pixels; under the 10-pixel lamp strip 17 rows of 6 pixels.
constexpr Rect kGridRect{0, 0, 128, 112};

// With 16 steps each column is 128 / 16 = 8 pixels wide, and rows start under the 10-pixel lamp
// strip. So (8, 16) gives step 1 and row (16 - 10) / 6 = 1, and (127, 111) gives step 15 and row
// 101 / 6 = 16. Points in the strip, at x = 128 or at y = 112 give -1 for both.
TEST(SequencerPanel, DrumCellUnderAPoint) {
    CDrumSeq drums;
    CMySequencerGrid grid(drums, kGridRect);
    const struct {
        Point p;
        int step;
        int row;
    } cases[] = {
        {{0, 10}, 0, 0},   {{7, 15}, 0, 0},    {{8, 16}, 1, 1},   {{127, 111}, 15, 16},
        {{64, 60}, 8, 8},  {{5, 5}, -1, -1},   {{128, 50}, -1, -1}, {{10, 112}, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(grid.StepAt(c.p), c.step) << c.p.x << "," << c.p.y;
        EXPECT_EQ(grid.RowAt(c.p), c.row) << c.p.x << "," << c.p.y;
    }
    drums.SetStepCount(8);  // columns follow the pattern's steps
    // Eight steps widen each column to 128 / 8 = 16 pixels, so x = 127 lands in step 127 / 16 = 7.
    EXPECT_EQ(grid.StepAt({127, 50}), 7);
}

// A drum click selects the row and toggles that row's bit in the step word of pattern index 1. Row
// 16 on step 3 is bit 1 << 16. The second click clears it, and the third sets it again for the
// paint below.
TEST(SequencerPanel, ClicksTurnDrumStepsOnAndOffAndTheGridShowsThem) {
    CDrumSeq drums;
    CMySequencerGrid grid(drums, kGridRect);
    const Rect claves = grid.CellRect(3, 16);
    grid.OnButtonDown({claves.left + 2, claves.top + 2}, 0);
    EXPECT_EQ(drums.current_row, 16);
    EXPECT_EQ(drums.patterns[1][3], 1 << 16);
    grid.OnButtonDown({claves.left + 2, claves.top + 2}, 0);
    EXPECT_EQ(drums.patterns[1][3], 0);
    grid.OnButtonDown({claves.left + 2, claves.top + 2}, 0);

    // The painted beat changes only after OnRefresh, so each store is followed by a refresh before
    // the grid is drawn.
    drums.shown()->beat.store(100);
    drums.OnRefresh();
    ScratchTile tile;
    {
        PaintContext pc(tile);
        grid.Paint(pc);
    }
    const auto centre = [&](int step, int row) {
        const Rect c = grid.CellRect(step, row);
        return Pixel(tile, (c.left + c.right) / 2, (c.top + c.bottom) / 2);
    };
    // Cells are compared with a cell known to be on, so no palette value is assumed.
    const uint32_t on = centre(0, 1);  // the default pattern's kick on step 0
    EXPECT_EQ(centre(3, 16), on);
    EXPECT_EQ(centre(8, 1), on);
    EXPECT_NE(centre(1, 1), on);
    EXPECT_NE(centre(3, 15), on);
    const Rect lamp = grid.LampRect();
    const uint32_t lit = Pixel(tile, (lamp.left + lamp.right) / 2, (lamp.top + lamp.bottom) / 2);
    EXPECT_GT((lit >> 8) & 0xFF, 0xC0u) << "the beat lamp is lit";

    drums.shown()->beat.store(0);
    drums.OnRefresh();
    {
        PaintContext pc(tile);
        grid.Paint(pc);
    }
    EXPECT_NE(Pixel(tile, (lamp.left + lamp.right) / 2, (lamp.top + lamp.bottom) / 2), lit);
}

// A note step is selected by a click. Each wheel notch moves its note by 1 and a shifted notch by
// 12, so the default 48 goes up 2 to 50 and then down 12 to 38.
TEST(SequencerPanel, NoteStepsBySelectionWheelAndMenu) {
    CStepSeq2 seq;
    CMySequencerGrid grid(seq, kGridRect);
    EXPECT_EQ(grid.Rows(), 1);
    const Rect fifth = grid.CellRect(5, 0);
    const Point at{fifth.left + 1, fifth.bottom - 2};
    grid.OnButtonDown(at, 0);
    EXPECT_EQ(seq.current_step, 5);
    grid.OnWheel(at, 2, 0);
    EXPECT_EQ(seq.patterns[1][5].note, 50);
    grid.OnWheel(at, -1, platform::kShift);
    EXPECT_EQ(seq.patterns[1][5].note, 38);
    grid.OnCommand(CMySequencerGrid::kSlide, at);
    EXPECT_TRUE(seq.patterns[1][5].slide);
    grid.OnCommand(CMySequencerGrid::kRest, at);
    EXPECT_EQ(seq.patterns[1][5].note, -1);

    // A rest draws no bar; a note draws one as high as its key.
    ScratchTile tile;
    {
        PaintContext pc(tile);
        grid.Paint(pc);
    }
    const Rect rest = grid.CellRect(5, 0);
    const Rect note = grid.CellRect(6, 0);  // key 48: the bar reaches 49/128 up the cell
    const int x_rest = (rest.left + rest.right) / 2;
    const int x_note = (note.left + note.right) / 2;
    // A pixel near the bottom and one near the top of the same column differ only when a bar is
    // drawn, whatever its colour.
    EXPECT_NE(Pixel(tile, x_note, note.bottom - 3), Pixel(tile, x_note, note.top + 3))
        << "a bar up from the bottom";
    EXPECT_EQ(Pixel(tile, x_rest, rest.bottom - 3), Pixel(tile, x_rest, rest.top + 3))
        << "a rest: no bar";

    grid.OnCommand(CMySequencerGrid::kNextPattern, at);
    EXPECT_EQ(seq.current_pattern, 2);
    grid.OnCommand(CMySequencerGrid::kSongMode, at);
    EXPECT_TRUE(seq.song_mode);
    // In song mode the bars take the patterns chosen for them.
    grid.OnCommand(CMySequencerGrid::kNextBar, at);
    EXPECT_EQ(seq.current_bar, 1);
    grid.OnCommand(CMySequencerGrid::kNextPattern, at);
    EXPECT_EQ(seq.SongEntry(1), 0) << "bar 1 had no pattern (-1): the next is 0";
    // Going back to bar 0 makes its song entry current: 1, not the 2 chosen in pattern mode.
    grid.OnCommand(CMySequencerGrid::kPreviousBar, at);
    EXPECT_EQ(seq.current_pattern, 1) << "bar 0 keeps the song's first pattern";
}

// The buttons are driven through menu indexes 6 (copy) and 5 (clear). The value 1 is the press and
// does nothing, and the operation runs when the value returns to 0. Key 72 on step 0 of pattern 1
// shows the copy reaching pattern 2, and the clear restoring 48 in pattern 1 only.
TEST(SequencerPanel, PatternOperationButtonsClearAndCopyOnRelease) {
    CStepSeq2 seq;
    CMySequencerGrid grid(seq, kGridRect);
    seq.SetStepNumber(0);
    seq.SetNote(72);
    control_mapper_bmc_menu copy(6, grid);
    copy.WidgetChanged(1.0f);
    EXPECT_EQ(seq.patterns[2][0].note, 48) << "nothing before the release";
    copy.WidgetChanged(0.0f);
    EXPECT_EQ(seq.patterns[2][0].note, 72) << "the current pattern copied to the next";
    control_mapper_bmc_menu clear(5, grid);
    clear.WidgetChanged(1.0f);
    clear.WidgetChanged(0.0f);
    EXPECT_EQ(seq.patterns[1][0].note, 48);
    EXPECT_EQ(seq.patterns[2][0].note, 72);
    EXPECT_NE(grid.MenuParameter("Pattern"), nullptr);
}

// The labels are read again after the setters with no refresh call, so the readouts track the
// document directly, and the grid's columns follow the step count.
TEST(SequencerPanel, ReadoutsFollowTheDocument) {
    CStepSeq2 seq;
    seq.set_title("Bass");
    std::unique_ptr<CVisualOb> panel = MakeControlPanel(seq);
    ASSERT_NE(panel, nullptr);
    std::vector<const CMyTextLabel*> labels;
    const CMySequencerGrid* grid = nullptr;
    for (const auto& child : panel->children()) {
        if (auto* label = dynamic_cast<const CMyTextLabel*>(child.get())) labels.push_back(label);
        if (auto* g = dynamic_cast<const CMySequencerGrid*>(child.get())) grid = g;
    }
    ASSERT_NE(grid, nullptr);
    auto texts = [&] {
        std::vector<std::string> out;
        for (const CMyTextLabel* l : labels) out.push_back(l->Text());
        return out;
    };
    const std::vector<std::string> first = {"Pattern 1", "Bar 0", "Steps 16", "BPM 120.0",
                                            "Patt Mode", "Clear", "Copy"};
    EXPECT_EQ(texts(), first);
    seq.SetTempo(93.0f);
    seq.SetPattern(4);
    seq.SetStepCount(12);
    seq.SetSongMode(true);
    const std::vector<std::string> edited = {"Pattern 4", "Bar 0", "Steps 12", "BPM 93.0",
                                             "Song Mode", "Clear", "Copy"};
    EXPECT_EQ(texts(), edited);
    EXPECT_EQ(grid->StepsShown(), 12);
}

// Without a skin the panel face is light and the text style white: the readouts carry a
// plate of their own so they read, and the arrows beside each step its value.
TEST(SequencerPanel, ReadoutsReadOnTheLightFaceAndTheirArrowsStepThem) {
    CStepSeq2 seq;
    std::unique_ptr<CVisualOb> panel = MakeControlPanel(seq);
    ASSERT_NE(panel, nullptr);
    std::vector<CMyTextLabel2*> readouts;
    std::vector<CMySpinButtonCtrl*> arrows;
    for (const auto& child : panel->children()) {
        if (auto* l = dynamic_cast<CMyTextLabel2*>(child.get())) readouts.push_back(l);
        if (auto* a = dynamic_cast<CMySpinButtonCtrl*>(child.get())) arrows.push_back(a);
    }
    ASSERT_EQ(readouts.size(), 7u) << "five readouts and the two buttons' names";
    ASSERT_EQ(arrows.size(), 5u) << "arrows beside each readout";

    // Only the readout is painted over a window-coloured fill. A different pixel at (1, 1) shows
    // it drew its own plate, and pixels at or above 0xC0C0C0 show the light text on it.
    ScratchTile tile;
    PaintContext pc(tile);
    pc.FillRect({0, 0, 128, 128}, kWindowColour);
    readouts[0]->Paint(pc);
    pc.FlushCairo();
    const uint32_t plate = Pixel(tile, 1, 1);
    EXPECT_NE(plate, kWindowColour);
    int light = 0;
    for (int y = 0; y < readouts[0]->height(); ++y) {
        for (int x = 0; x < readouts[0]->width(); ++x) light += Pixel(tile, x, y) >= 0xC0C0C0;
    }
    EXPECT_GT(light, 20) << "white text on the dark plate";

    for (size_t i = 0; i < arrows.size(); ++i) {
        // Beside its readout, on the same line.
        EXPECT_EQ(arrows[i]->rect().top, readouts[i]->rect().top);
        EXPECT_GT(arrows[i]->rect().left, readouts[i]->rect().right - 1);
    }
    // y = 1 hits the upper, increasing arrow and height - 2 the lower one, with both press and
    // release sent.
    auto click = [](CMySpinButtonCtrl* a, bool up, unsigned modifiers = 0) {
        const Point p{2, up ? 1 : a->height() - 2};
        a->OnButtonDown(p, modifiers);
        a->OnButtonUp(p, modifiers);
    };
    // The arrows follow readout order: pattern 1 to 2, steps 16 to 15, tempo 120 plus 10 with
    // Shift held, then the mode toggled to song.
    click(arrows[0], true);
    EXPECT_EQ(seq.current_pattern, 2);
    EXPECT_EQ(readouts[0]->Text(), "Pattern 2");
    click(arrows[2], false);
    EXPECT_EQ(seq.StepCount(seq.current_pattern), 15);
    click(arrows[3], true, platform::kShift);
    EXPECT_FLOAT_EQ(seq.tempo, 130.0f);
    click(arrows[4], true);
    EXPECT_TRUE(seq.song_mode);
    EXPECT_EQ(readouts[4]->Text(), "Song Mode");
}

}  // namespace
}  // namespace md
