// parameter_sequencer: one value of a pattern sequencer's document as a generic parameter, so
// that the panel's edit boxes, spin buttons, lamp and grid buttons read and set it like any
// other parameter. The id says which value (CPattSeq::ParamId); the "DB" and "BB" sets of the
// drum sequencer carry the step or row they stand for as their index.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "parameters/generic_parameter.h"

namespace md {

class CPattSeq;

class parameter_sequencer : public generic_parameter {
public:
    // The owner outlives the parameter (it holds it in its parameter list).
    parameter_sequencer(CPattSeq& owner, int id, int index);

    int id() const { return id_; }
    int index() const { return index_; }

    std::string GetName() const override;
    void SetName(std::string_view /*name*/) override {}
    std::string GetValueText() const override;
    // Sets the value (through the document's edits, which limit it) and reports the change.
    void SetValueText(std::string_view text) override;
    // "Mode" and the on/off values are lists; "BPM" a number; the rest integers in a range.
    DataType GetDataType() const override;
    std::string GetMetaText() const override;
    // "BPM" with one decimal, "Note" as a note name ("C4", "***" for a rest), "Beat" 0 .. 1.
    std::string GetDisplayText() const override;
    float GetNormalised() const override;
    void SetNormalised(float x) override;
    std::string GetUnits() const override { return {}; }
    bool IsPerPatch() const override { return false; }
    bool IsNameEditable() const override { return false; }
    bool IsValueEditable() const override;
    std::string GetHint() const override { return {}; }
    std::string GetFileExtension() const override { return {}; }
    bool IsFileName() const override { return false; }

    // The name of a key ("C#4": key 61); "***" for a rest (below 0).
    static std::string NoteName(int key);

    // The maker the sequencer documents use; installed by InstallSequencerParameters.
    static std::unique_ptr<generic_parameter> Make(CPattSeq& owner, int id, int index);

private:
    double Number() const;
    void SetNumber(double x);

    CPattSeq& owner_;
    int id_;
    int index_;
};

// Start-up: sequencer documents made from now on get their parameters.
void InstallSequencerParameters();

}  // namespace md
