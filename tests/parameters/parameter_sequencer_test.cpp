// The sequencers' parameters: which each kind of sequencer has, what they show, what setting
// them does to the document, and what their listeners hear.
#include "parameters/parameter_sequencer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/sequencer_doc.h"

namespace md {
namespace {

std::vector<std::string> Names(const CDocOb& o) {
    // Only parameter_sequencer parameters are kept, in the order the object lists them.
    std::vector<std::string> out;
    for (const auto& p : o.parameters()) {
        if (dynamic_cast<const parameter_sequencer*>(p.get())) out.push_back(p->GetName());
    }
    return out;
}

// Matches both name and index; on no match it records a non-fatal failure and returns a static
// fallback, so the caller still gets a reference and the test goes on.
generic_parameter& Param(const CDocOb& o, const char* name, int index = 0) {
    for (const auto& p : o.parameters()) {
        auto* s = dynamic_cast<parameter_sequencer*>(p.get());
        if (s && s->GetName() == name && s->index() == index) return *s;
    }
    ADD_FAILURE() << "no parameter " << name << " " << index;
    // Static, so the fallback and the sequencer it refers to outlive the call.
    static CStepSeq2 spare;
    static parameter_sequencer none(spare, CPattSeq::kBeat, 0);
    return none;
}

TEST(SequencerParameters, EachKindHasItsSet) {
    // Each test installs the parameters itself before building a sequencer, so no test depends on
    // another running first.
    InstallSequencerParameters();
    CStepSeq2 steps;
    EXPECT_EQ(Names(steps), (std::vector<std::string>{"BPM", "StepCount", "Bar", "Pattern", "Mode",
                                                      "Beat", "StepNum", "Note", "Velocity",
                                                      "Modulation", "Slide"}));
    CDrumSeq drums;
    const std::vector<std::string> names = Names(drums);
    // The drum sequencer has 6 shared parameters, then 16 "DB" at indices 6 to 21, then 17 "BB" up
    // to the end.
    ASSERT_EQ(names.size(), 6u + 16u + 17u);
    EXPECT_EQ(names[6], "DB");
    EXPECT_EQ(names[6 + 15], "DB");
    EXPECT_EQ(names[6 + 16], "BB");
    EXPECT_EQ(names.back(), "BB");
}

TEST(SequencerParameters, ShownValuesAndLimits) {
    InstallSequencerParameters();
    CStepSeq2 seq;
    struct Case {
        const char* name;
        const char* set;
        const char* value;
        const char* display;
    };
    // Rows run in order on one sequencer, and later rows depend on earlier ones. Values are
    // clamped: BPM 1000 to 300, Pattern 40 to 31, StepCount 0 to 1, Velocity 200 to 127, Note -7
    // to -1 shown as "***". Note names take note / 12 as the octave: 61 is 5 × 12 + 1, so C#5, and
    // 127 is 10 × 12 + 7, so G10.
    const Case cases[] = {
        {"BPM", "93.25", "93.25", "93.2"},
        {"BPM", "1000", "300", "300.0"},
        {"Pattern", "40", "31", "31"},
        {"Pattern", "5", "5", "5"},
        {"StepCount", "0", "1", "1"},
        {"StepCount", "12", "12", "12"},
        {"StepNum", "3", "3", "3"},
        {"Note", "61", "61", "C#5"},
        {"Note", "-7", "-1", "***"},
        {"Note", "0", "0", "C0"},
        {"Note", "127", "127", "G10"},
        {"Velocity", "200", "127", "127"},
        {"Mode", "Song Mode", "1", "Song Mode"},
        {"Mode", "0", "0", "Patt Mode"},
        {"Slide", "On", "1", "On"},
        {"Bar", "120", "99", "99"},
        {"Pattern", "junk", "-1", "-1"},  // refused: bar 99 selected pattern -1 before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.set);
        generic_parameter& p = Param(seq, c.name);
        p.SetValueText(c.set);
        EXPECT_EQ(p.GetValueText(), c.value);
        EXPECT_EQ(p.GetDisplayText(), c.display);
    }
    EXPECT_EQ(Param(seq, "Beat").IsValueEditable(), false);
}

TEST(SequencerParameters, DrumRowAndStepButtons) {
    InstallSequencerParameters();
    CDrumSeq drums;
    // "BB" 12 selects the Open HH row; "DB" then shows and sets its steps.
    Param(drums, "BB", 12).SetNormalised(1.0f);
    // Setting BB 12 to 1.0 makes row 12 current, and only that BB reads 1.0.
    EXPECT_EQ(drums.current_row, 12);
    EXPECT_EQ(Param(drums, "BB", 12).GetNormalised(), 1.0f);
    EXPECT_EQ(Param(drums, "BB", 1).GetNormalised(), 0.0f);
    EXPECT_EQ(Param(drums, "DB", 2).GetNormalised(), 1.0f) << "the default pattern's open hat";
    EXPECT_EQ(Param(drums, "DB", 3).GetNormalised(), 0.0f);
    Param(drums, "DB", 3).SetNormalised(1.0f);
    // The step button writes the current row's bit, 12, and that step's word holds no other bit.
    EXPECT_EQ(drums.patterns[1][3], 1 << 12);
    Param(drums, "BB", 12).SetNormalised(0.0f);
    EXPECT_EQ(drums.current_row, 12) << "a row stays selected until another is";
}

class Heard : public Notifiable {
public:
    void OnNotify(Notifier&, int code, int) override { codes.push_back(code); }
    std::vector<int> codes;
};

TEST(SequencerParameters, ListenersHearValueChangesAndMovesToOtherData) {
    InstallSequencerParameters();
    CStepSeq2 seq;
    Heard velocity;
    Param(seq, "Velocity").AddListener(&velocity);
    // A value change sends kValueChanged alone.
    seq.SetVelocity(90);
    EXPECT_EQ(velocity.codes, (std::vector<int>{param_notify::kValueChanged}));
    velocity.codes.clear();
    // Moving to another step sends kOtherData before kValueChanged.
    seq.SetStepNumber(4);  // the parameter now shows step 4
    EXPECT_EQ(velocity.codes,
              (std::vector<int>{param_notify::kOtherData, param_notify::kValueChanged}));
    // Removed before the test ends, because velocity is destroyed before seq, which owns the
    // parameter holding a pointer to it.
    Param(seq, "Velocity").RemoveListener(&velocity);
}

}  // namespace
}  // namespace md
