// ug_envelope: envelopes whose segments come from Rate and Level inputs, "ADSR" (ug_adsr)
// and "8 Stage Env" (ug_8_stage).
//
// Segment i ramps towards its Level input (or a fixed level) at the speed of its Rate input
// (0 V fastest, 10 V slowest; see EnvelopeRateToStep). Static inputs give linear ramps; a
// streaming Rate gives a per-sample curve, a streaming Level a chase of that level.
//
// Threads as in ug_envelope_base.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "modules/envelope_base.h"

namespace md {

class ug_envelope : public ug_envelope_base {
public:
    static constexpr int kMaxSegments = 8;

    void StartSegment(int index) override;

protected:
    ug_envelope(int gate_plug, int overall_plug, int out_plug);

    // Overall Level and the current segment's Rate and Level restart the segment from the
    // present level; an idle envelope ignores them.
    void OnInputChange(int plug_index, int index) override;

    bool Streams(int plug_index) const {
        return plug_index >= 0 && plug(plug_index)->state == ST_RUN;
    }

    // Per-sample routines, used when a Rate or Level input streams.
    int Curve(int offset, int count);
    template <bool kRateStreams>
    int Chase(int offset, int count);
    int Follow(int offset, int count);

    // Per segment: Rate and Level buffers, their plug indices (-1 none), and the level used
    // when there is no Level plug.
    float* rate_[kMaxSegments] = {};
    float* level_in_[kMaxSegments] = {};
    int16_t rate_plug_[kMaxSegments] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int16_t level_plug_[kMaxSegments] = {-1, -1, -1, -1, -1, -1, -1, -1};
    float fixed_level_[kMaxSegments] = {};

private:
    float speed_ = 0.0f;  // Chase with a static Rate
};

// "ADSR": attack to full level, decay to "Sustain", hold while the gate is high, release to 0.
class ug_adsr : public ug_envelope {
public:
    enum { pn_gate, pn_attack, pn_decay, pn_sustain, pn_release, pn_overall_level, pn_signal_out };

    ug_adsr();
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
};

// "8 Stage Env": eight Rate/Level pairs, a chosen hold segment ("Sus Seg", None = no hold) and
// a chosen last segment ("End Seg"), which falls to 0 at its own rate.
class ug_8_stage : public ug_envelope {
public:
    // Rate i is plug 2i + 1, Level i plug 2i + 2.
    enum {
        pn_gate,
        pn_rate_0,
        pn_level_0,
        pn_overall_level = 2 * kMaxSegments + 1,
        pn_signal_out,
        pn_sus_seg,
        pn_end_seg
    };

    ug_8_stage();
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

protected:
    // "Sus Seg" and "End Seg" take effect at the next segment change.
    void OnInputChange(int plug_index, int index) override;

private:
    void ReadSegmentChoices();

    int16_t sus_seg_ = 2;
    int16_t end_seg_ = 4;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kEnvelopeDescriptions[] = {
    {"ADSR", ModuleCategory::kEnvelopes, ModuleSide::kAudio,
     "The classic envelope: when \"Gate\" rises it climbs at the \"Attack\" rate, falls at the "
     "\"Decay\" rate to the \"Sustain\" level, holds while the gate stays high, and falls at the "
     "\"Release\" rate when it drops. Rates are voltages, 0 V the fastest (about 10 ms) and 10 V "
     "the slowest (about 10 s). On a \"VCA\" it shapes loudness, on a filter's \"Pitch\" a sweep."},
    {"8 Stage Env", ModuleCategory::kEnvelopes, ModuleSide::kAudio,
     "An envelope of eight segments, each with its own rate and level, and a chosen sustain "
     "segment (\"Sus Seg\") and end segment (\"End Seg\"). For shapes an ADSR cannot make: double "
     "attacks, swells, slow evolutions."},
};

}  // namespace md
