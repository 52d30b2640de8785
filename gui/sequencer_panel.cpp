/*
 * Shows a pattern sequencer on a panel: a grid object paints the current pattern of a drum or note
 * sequencer and turns clicks, wheel moves and context-menu commands into calls on that sequencer,
 * and MakeSequencerPanel builds the group around it. The grid keeps a pointer to the sequencer; a
 * destroyed notification clears it, after which the grid paints only its background and ignores
 * input. CellRect, StepAt and RowAt divide the area below the lamp strip with the same integer
 * arithmetic, so a click hits the cell painted at that point.
 */
#include "gui/sequencer_panel.h"

#include <algorithm>
#include <string>

#include "document/sequencer_doc.h"
#include "gui/control_panels.h"
#include "gui/layout_objects.h"
#include "gui/paint_context.h"
#include "gui/skin_manager.h"
#include "gui/text_widgets.h"
#include "parameters/generic_parameter.h"

namespace md {

namespace {

constexpr uint32_t kBackground = 0x141418;
constexpr uint32_t kCell = 0x2A2A34;
constexpr uint32_t kCellOn = 0xE0A030;
constexpr uint32_t kAccentOn = 0xE04830;
constexpr uint32_t kSelected = 0x50506A;
constexpr uint32_t kNoteBar = 0x60C0E0;
constexpr uint32_t kLampLit = 0x40FF40;
constexpr uint32_t kLampDark = 0x204020;
constexpr uint32_t kFrame = 0x606070;
constexpr int kTextLine = 16;
constexpr int kButton = 20;
constexpr int kSpin = 11;  // width of the arrows beside a readout

// A sequencer of neither kind gets null from both helpers, and the grid then paints only its lamp
// and frame.
CDrumSeq* DrumsOf(CPattSeq* seq) {
    return dynamic_cast<CDrumSeq*>(seq);
}

CStepSeq2* NotesOf(CPattSeq* seq) {
    return dynamic_cast<CStepSeq2*>(seq);
}

}  // namespace

CMySequencerGrid::CMySequencerGrid(CPattSeq& seq, const Rect& rect)
    : CPaintObject(&seq, rect), seq_(&seq) {}

void CMySequencerGrid::OnNotify(Notifier& sender, int code, int argument) {
    // Every grid method checks `seq_`, so once it is cleared here the grid no longer touches the
    // sequencer.
    if (code == param_notify::kDestroyed) seq_ = nullptr;
    CPaintObject::OnNotify(sender, code, argument);
}

int CMySequencerGrid::StepsShown() const {
    return seq_ ? seq_->StepCount(seq_->current_pattern) : 0;
}

int CMySequencerGrid::Rows() const {
    return DrumsOf(seq_) ? kDrumRows : 1;
}

Rect CMySequencerGrid::CellRect(int step, int row) const {
    // At least one step, and a height of at least one pixel per row, keep the divisions defined.
    // Example: 100 pixels over 16 steps puts step 0 at 0–6 and step 1 at 6–12, spreading the
    // remainder across the row.
    const int steps = std::max(StepsShown(), 1);
    const int rows = Rows();
    const int w = width();
    const int h = std::max(height() - kLampStrip, rows);
    return {step * w / steps, kLampStrip + row * h / rows, (step + 1) * w / steps,
            kLampStrip + (row + 1) * h / rows};
}

int CMySequencerGrid::StepAt(Point p) const {
    const int steps = StepsShown();
    // Clicks in the lamp strip or outside the grid hit nothing, as does any click while the
    // pattern has no steps.
    if (steps == 0 || p.x < 0 || p.x >= width() || p.y < kLampStrip || p.y >= height()) return -1;
    // Example: width 100, 16 steps and x 99 give step 15; the min keeps the result on the last
    // step if the arithmetic reaches `steps`.
    return std::min(p.x * steps / std::max(width(), 1), steps - 1);
}

int CMySequencerGrid::RowAt(Point p) const {
    if (StepAt(p) < 0) return -1;
    const int rows = Rows();
    // This uses the same height as CellRect, so the row hit here matches the row painted there.
    const int h = std::max(height() - kLampStrip, rows);
    return std::min((p.y - kLampStrip) * rows / h, rows - 1);
}

Rect CMySequencerGrid::LampRect() const {
    // The lamp sits at the right end of the strip above the grid.
    return {width() - kLampStrip, 1, width() - 2, kLampStrip - 1};
}

void CMySequencerGrid::Paint(PaintContext& pc) {
    const int w = width();
    const int h = height();
    pc.FillRect({0, 0, w, h}, kBackground);
    if (!seq_) return;
    // The lamp is lit while the beat value is above one half.
    pc.FillRect(LampRect(), seq_->beat_value() > 0.5f ? kLampLit : kLampDark);
    const int steps = StepsShown();
    if (CDrumSeq* drums = DrumsOf(seq_)) {
        const auto& masks = drums->patterns[static_cast<size_t>(drums->current_pattern)];
        for (int s = 0; s < steps; ++s) {
            for (int r = 0; r < kDrumRows; ++r) {
                Rect c = CellRect(s, r);
                // Each cell gives up its last pixel column and row, leaving background lines
                // between cells.
                c.right -= 1;
                c.bottom -= 1;
                // Bit r of a step's mask is row r; a lit cell in row 0 takes the accent colour,
                // and unlit cells of the current row are drawn as selected.
                const bool on = (masks[static_cast<size_t>(s)] >> r & 1) != 0;
                uint32_t colour = r == drums->current_row ? kSelected : kCell;
                if (on) colour = r == 0 ? kAccentOn : kCellOn;
                pc.FillRect(c, colour);
            }
        }
    } else if (CStepSeq2* notes = NotesOf(seq_)) {
        if (steps > 0) {
            const auto& pattern = notes->patterns[static_cast<size_t>(notes->current_pattern)];
            for (int s = 0; s < steps; ++s) {
                Rect c = CellRect(s, 0);
                c.right -= 1;
                pc.FillRect(c, s == notes->current_step ? kSelected : kCell);
                const SequencerStep& step = pattern[static_cast<size_t>(s)];
                if (step.note < 0) continue;
                // The note's height in the cell: key 0 at the bottom, 127 at the top.
                const int top = c.bottom - (c.bottom - c.top) * (step.note + 1) / 128;
                pc.FillRect({c.left + 1, top, c.right - 1, c.bottom}, kNoteBar);
                // A slide draws a one-pixel line at the note's height from this bar into the next
                // cell; the last step has no next cell to join.
                if (step.slide && s + 1 < steps) {
                    const Rect next = CellRect(s + 1, 0);
                    pc.FillRect({c.right - 1, top, next.left + 1, top + 1}, kNoteBar);
                }
            }
        }
    }
    // The frame starts one pixel into the lamp strip and surrounds the whole grid area.
    pc.FrameRect({0, kLampStrip - 1, w, h}, kFrame);
}

void CMySequencerGrid::OnButtonDown(Point p, unsigned) {
    const int step = StepAt(p);
    if (!seq_ || step < 0) return;
    if (CDrumSeq* drums = DrumsOf(seq_)) {
        const int row = RowAt(p);
        // StepBit and SetStepBit take only a step, so the clicked row is made current first; the
        // click then toggles that row's bit.
        if (row != drums->current_row) drums->SelectRow(row);
        drums->SetStepBit(step, !drums->StepBit(step));
    } else if (CStepSeq2* notes = NotesOf(seq_)) {
        // In a note pattern a click only selects the step; the wheel and the menu edit it.
        notes->SetStepNumber(step);
    }
}

void CMySequencerGrid::OnWheel(Point p, int steps, unsigned modifiers) {
    CStepSeq2* notes = NotesOf(seq_);
    const int step = StepAt(p);
    if (!notes || step < 0 || steps == 0) return;
    // SetNote acts on the current step, so the step under the pointer is selected first.
    if (step != notes->current_step) notes->SetStepNumber(step);
    const SequencerStep* s = notes->CurrentStep();
    if (!s) return;
    // Example: note 60 with two wheel steps and Shift gives 84; a result above 127 or below 0 is
    // clamped.
    const int by = steps * ((modifiers & platform::kShift) ? 12 : 1);
    // A rest comes back at middle C.
    notes->SetNote(s->note < 0 ? 60 : std::clamp(s->note + by, 0, 127));
}

void CMySequencerGrid::AddMenuItems(std::vector<platform::MenuItem>& items) {
    CPaintObject::AddMenuItems(items);
    if (!seq_) return;
    // An empty item goes between the base's items and these, and only when the base added some.
    if (!items.empty()) items.push_back({});
    items.push_back({"Previous Pattern", kPreviousPattern, false, seq_->current_pattern > -1});
    // The enabled flags keep commands in range: Next Pattern stops at the last pattern, copying
    // needs a pattern after the current one, and the bar items stop at 0 and at the song's last
    // bar.
    items.push_back({"Next Pattern", kNextPattern, false,
                     seq_->current_pattern < kSequencerPatterns - 1});
    items.push_back({"Clear Pattern", kClearPattern, false, seq_->current_pattern >= 0});
    items.push_back({"Copy Pattern to Next", kCopyPattern, false,
                     seq_->current_pattern >= 0 &&
                         seq_->current_pattern < kSequencerPatterns - 1});
    items.push_back({"Song Mode", kSongMode, seq_->song_mode});
    items.push_back({"Previous Bar", kPreviousBar, false, seq_->current_bar > 0});
    items.push_back({"Next Bar", kNextBar, false, seq_->current_bar < kSongLength - 1});
    if (CStepSeq2* notes = NotesOf(seq_)) {
        const SequencerStep* s = notes->CurrentStep();
        // Slide and Rest show the current step's state and are disabled when there is no current
        // step.
        items.push_back({"Slide", kSlide, s && s->slide, s != nullptr});
        items.push_back({"Rest", kRest, s && s->note < 0, s != nullptr});
    }
}

void CMySequencerGrid::OnCommand(int command, Point p) {
    if (!seq_) return;
    // These commands need only the sequencer; the note commands below also need a current step.
    switch (command) {
        case kPreviousPattern:
            seq_->SetPattern(seq_->current_pattern - 1);
            return;
        case kNextPattern:
            seq_->SetPattern(seq_->current_pattern + 1);
            return;
        case kClearPattern:
            RunPatternOperation(0);
            return;
        case kCopyPattern:
            RunPatternOperation(1);
            return;
        case kSongMode:
            seq_->SetSongMode(!seq_->song_mode);
            return;
        case kPreviousBar:
            seq_->SetBar(seq_->current_bar - 1);
            return;
        case kNextBar:
            seq_->SetBar(seq_->current_bar + 1);
            return;
        default:
            break;
    }
    CStepSeq2* notes = NotesOf(seq_);
    const SequencerStep* s = notes ? notes->CurrentStep() : nullptr;
    // Without a note sequencer or a current step, every remaining command goes to the base.
    if (!s) {
        CPaintObject::OnCommand(command, p);
        return;
    }
    if (command == kSlide) {
        notes->SetSlide(!s->slide);
    } else if (command == kRest) {
        // Rest toggles: a rest becomes middle C (60), and a note becomes a rest (-1).
        notes->SetNote(s->note < 0 ? 60 : -1);
    } else {
        CPaintObject::OnCommand(command, p);
    }
}

generic_parameter* CMySequencerGrid::MenuParameter(std::string_view name) {
    return seq_ ? seq_->FindParameter(name) : nullptr;
}

void CMySequencerGrid::RunPatternOperation(int which) {
    // Nothing happens while no pattern is current (a negative index).
    if (!seq_ || seq_->current_pattern < 0) return;
    const int p = seq_->current_pattern;
    if (which == 0) {
        seq_->ClearPattern(p);
    } else if (which == 1 && p + 1 < kSequencerPatterns) {
        seq_->CopyPattern(p, p + 1, p + 1);
    }
}

std::unique_ptr<CVisualOb> MakeSequencerPanel(CPattSeq& seq) {
    Rect area = seq.panel_rect;
    // A stored area narrower than 160 pixels becomes 240 wide, and one shorter than 140 becomes
    // 180 high.
    if (area.right - area.left < 160) area.right = area.left + 240;
    if (area.bottom - area.top < 140) area.bottom = area.top + 180;
    auto group = std::make_unique<control_group>(&seq, area, seq.title(), seq.hint);
    const int w = group->width();
    const int h = group->height();
    // The grid first: the group writes its title in a line under its first child.
    const int grid_top = 2 * kTextLine + kButton + 8;
    auto grid =
        std::make_unique<CMySequencerGrid>(seq, Rect{0, grid_top, w, h - kTextLine});
    // The reference is taken before the move because the buttons below are given the grid.
    CMySequencerGrid& owner = *grid;
    group->AddChild(std::move(grid));
    // The readouts, each on a plate that reads on any panel face, with arrows beside it that
    // step its value: each follows its parameter.
    const struct {
        const char* parameter;
        const char* label;
    } readouts[] = {{"Pattern", "Pattern "}, {"Bar", "Bar "}, {"StepCount", "Steps "},
                    {"BPM", "BPM "},         {"Mode", ""}};
    for (size_t i = 0; i < std::size(readouts); ++i) {
        generic_parameter* p = seq.FindParameter(readouts[i].parameter);
        // A missing parameter leaves its slot empty; the others keep their places because `i`
        // still counts it.
        if (p == nullptr) continue;
        // Three on the first line, the tempo and the mode (longer texts) halves of the second.
        const int line = static_cast<int>(i / 3);
        const int column = static_cast<int>(i % 3);
        const int columns = line == 0 ? 3 : 2;
        // Example: with w 240, the first line is split at 0–79, 80–159 and 160–239, and the second
        // at 0–119 and 120–239; each label ends one pixel left of its arrows, which take the last
        // kSpin pixels.
        const int left = column * w / columns, right = (column + 1) * w / columns - 1;
        const int top = line * (kTextLine + 1);
        const std::string label = readouts[i].label;
        group->AddChild(std::make_unique<CMyTextLabel2>(
            &seq, p, Rect{left, top, right - kSpin - 1, top + kTextLine}, "normal",
            [p, label] { return label + p->GetDisplayText(); }, kTextLeft));
        // The arrows step the parameter through StepParameter using the group's view, and carry
        // the parameter's hint.
        group->AddChild(std::make_unique<CMySpinButtonCtrl>(
            &seq, Rect{right - kSpin, top, right, top + kTextLine},
            [p, g = group.get()](int steps) { StepParameter(*p, steps, g->view()); },
            p->GetHint()));
    }
    // The two pattern operations, each a button and its name.
    const char* buttons[] = {"Clear", "Copy"};
    // This places the buttons just below the two readout lines: 2 × 16 + 2 = 34.
    const int top = 2 * kTextLine + 2;
    for (int i = 0; i < 2; ++i) {
        // Example: the second button starts at 80 and is 24 pixels wide, and its name starts 28
        // pixels in from the button's left edge.
        const int left = i * 80;
        group->AddChild(std::make_unique<CMyButton>(
            &seq, Rect{left, top, left + 24, top + kButton},
            std::make_unique<control_mapper_bmc_menu>(5 + i, owner)));
        const std::string text = buttons[i];
        group->AddChild(std::make_unique<CMyTextLabel2>(
            &seq, nullptr, Rect{left + 28, top + 2, left + 76, top + 2 + kTextLine}, "normal",
            [text] { return text; }, kTextLeft));
    }
    return group;
}

}  // namespace md
