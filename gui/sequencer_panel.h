// The pattern sequencers' panel ("Step Sequencer", "Drum Sequencer"): a line of readouts
// (pattern, bar, steps, tempo, mode), the two pattern operation buttons (clear the pattern,
// copy it to the next one) and the step grid of the current pattern with the beat lamp.
//
// The grid of the drum sequencer has a row per drum (the accent on top) and a column per
// step; a click turns a step of a drum on or off. The step sequencer's grid shows each step's
// note as a bar (a rest as none, a slide as a line on to the next step); a click selects the
// step, the wheel moves its note by a semitone (an octave with Shift). The context menu
// changes pattern, song bar and mode (in song mode the pattern chosen is written into the
// song at the bar shown), clears and copies, and gives the selected step its slide or a
// rest. Every change goes through the document's edits, so the engine hears of it.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "gui/control_mapper.h"
#include "gui/visual_object.h"

namespace md {

class CPattSeq;

class CMySequencerGrid : public CPaintObject, public menu_mapper_owner {
public:
    static constexpr int kPreviousPattern = 34995;
    static constexpr int kNextPattern = 34996;
    static constexpr int kClearPattern = 34997;
    static constexpr int kCopyPattern = 34998;
    static constexpr int kSongMode = 34999;
    static constexpr int kSlide = 35000;
    static constexpr int kRest = 35001;
    static constexpr int kPreviousBar = 35002;
    static constexpr int kNextBar = 35003;
    // Height of the strip that holds the beat lamp, above the steps.
    static constexpr int kLampStrip = 10;

    // `seq` must outlive the grid or tell it of its end (kDestroyed).
    CMySequencerGrid(CPattSeq& seq, const Rect& rect);

    // The columns shown: the current pattern's steps (none without a current pattern).
    int StepsShown() const;
    // Rows: one per drum row, or one for the note bars.
    int Rows() const;
    // The cell of a step and row, in the grid's own coordinates; the step and row under a
    // point (-1: none).
    Rect CellRect(int step, int row) const;
    int StepAt(Point p) const;
    int RowAt(Point p) const;
    Rect LampRect() const;

    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnWheel(Point p, int steps, unsigned modifiers) override;
    void AddMenuItems(std::vector<platform::MenuItem>& items) override;
    void OnCommand(int command, Point p) override;

    // The document's end: the grid shows nothing from then on. Other notifications repaint.
    void OnNotify(Notifier& sender, int code, int argument) override;

    // menu_mapper_owner: 0 clears the current pattern, 1 copies it to the next one.
    generic_parameter* MenuParameter(std::string_view name) override;
    void RunPatternOperation(int which) override;

private:
    CPattSeq* seq_;  // null once it is gone
};

// The whole panel of a sequencer module, in its panel rectangle.
std::unique_ptr<CVisualOb> MakeSequencerPanel(CPattSeq& seq);

}  // namespace md
