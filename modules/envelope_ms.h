// "Multistage Env" (ug_envelope_ms): an envelope whose segments are the points drawn in the
// panel's envelope editor. Each segment ramps linearly to its point's level at the point's
// rate; the editor marks the sustain point and the last point.
//
// The points are shared with the document side as immutable versions (EnvelopeShape); the
// panel publishes a new version and sends notification kind 7, on which the module and its
// voice copies switch to it. A note held at the sustain point then ramps to the new level.
//
// Threads as in ug_envelope_base; Open and Close take and give back the point version.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "modules/envelope_base.h"
#include "modules/envelope_shape.h"

namespace md {

class ug_envelope_ms : public ug_envelope_base {
public:
    enum { pn_gate, pn_overall_level, pn_signal_out, pn_ignore_program_change };

    // GUI notification kind: the point list was edited.
    static constexpr int kPointsEdited = 7;

    ug_envelope_ms();
    ~ug_envelope_ms() override;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Takes the newest points of the document module's shape (every voice shares it).
    void Open() override;
    void Close() override;
    void OnUiNotify(int kind, int value) override;
    // User-interface thread: new points (an edit, a patch change) are published and the
    // module is told to take them.
    void OnDocumentValueChanged(const CControl& doc) override;
    void StartSegment(int index) override;

    const EnvelopeShape* shape() const { return shape_.get(); }

protected:
    // Any input change restarts the segment from the present level.
    void OnInputChange(int plug_index, int index) override;

private:
    void LoadPoints(const EnvelopePointVersion* version);
    void Reload();

    std::shared_ptr<EnvelopeShape> shape_;
    const EnvelopePointVersion* points_ = nullptr;  // held while open
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kMultistageDescriptions[] = {
    {"Multistage Env", ModuleCategory::kEnvelopes, ModuleSide::kAudio,
     "An envelope you draw: its points are set in an editor on the panel (drag a point, "
     "right-click to add, delete or mark one), with a sustain point held while \"Gate\" is high."},
};

}  // namespace md
