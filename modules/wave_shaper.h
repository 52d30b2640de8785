// "WaveShaper" (ug_wave_shaper) and "WaveShaper2" (ug_wave_shaper2): the input voltage mapped
// through a transfer curve, read from a 514-entry table with linear interpolation (entry j is
// the output for j / 51.2 - 5 V; inputs beyond +-5 V give the curve's end values). The curve
// comes from the "shape" text: 11 points "(x,y)" joined by straight lines for WaveShaper, a
// formula in x (volts) evaluated at the 513 table points for WaveShaper2.
//
// The table is rebuilt when "shape" changes (on the audio thread: a patch change brings a new
// shape there), not per sample. Every voice copy of one module shares its table, which only
// the engine's thread touches; a rebuild for a text the table already holds is skipped, so
// the voices of a polyphonic module don't rebuild it once each. A curve value that is not a
// number is stored as 0 and values are limited to +-10 kV, so no setting can put NaN or
// infinities on the output.
//
// Threads: construction, ListInterface, Clone and Open at setup; the rest on the audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "document/module_info.h"
#include "media/evaluator.h"
#include "media/shape_points.h"
#include "modules/control.h"

namespace md {

class ug_wave_shaper : public ug_control {
public:
    enum { pn_signal_in, pn_signal_out, pn_ignore_program_change, pn_shape };
    static constexpr int kTableSize = 514;
    static constexpr int kPoints = ShapePoints::kCount;
    using Table = std::array<float, kTableSize>;

    static constexpr std::string_view kDefaultShape =
        "(-5.0,-5.0)(-4.0,-4.0)(-3.0,-3.0)(-2.0,-2.0)(-1.0,-1.0)(0.0,0.0)(1.0,1.0)(2.0,2.0)"
        "(3.0,3.0)(4.0,4.0)(5.0,5.0)";

    ug_wave_shaper();

    std::unique_ptr<ug_base> CreateInstance() const override;
    // The copy shares this module's table.
    std::unique_ptr<ug_base> Clone() override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    const Table& table() const { return curve_->table; }

    // The point-list curve into `table` (entries 0..512; 513 copies 512).
    static void BuildPointCurve(std::string_view shape, Table& table);
    // One sample through a table.
    static float Transfer(const Table& table, float in);

protected:
    // The shared curve: the table, the text it was built from, and (for formulas) the
    // evaluator that builds it.
    struct Curve {
        Curve();
        Table table{};
        std::string built_from;  // room reserved: a rebuild never allocates
        bool built = false;
        Evaluator evaluator;
    };

    // Fills curve_->table from the shape text.
    virtual void RebuildCurve(std::string_view shape);
    virtual std::string_view DefaultShape() const { return kDefaultShape; }
    Curve& curve() { return *curve_; }

private:
    void Choose(uint32_t time);
    void TakeShape();
    void Process(int offset, int count);
    void ProcessConstant(int offset, int count);

    float* in_ = nullptr;
    float* out_ = nullptr;
    std::shared_ptr<Curve> curve_;
};

class ug_wave_shaper2 : public ug_wave_shaper {
public:
    static constexpr std::string_view kDefaultFormula = "5 * sin(x/PI)";

    std::unique_ptr<ug_base> CreateInstance() const override;

    // The formula curve into `table`, evaluated by `evaluator`.
    static void BuildFormulaCurve(std::string_view formula, Evaluator& evaluator, Table& table);

protected:
    void RebuildCurve(std::string_view shape) override;
    std::string_view DefaultShape() const override { return kDefaultFormula; }
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kWaveShaperDescriptions[] = {
    {"WaveShaper", ModuleCategory::kArithmetic, ModuleSide::kAudio,
     "Bends a signal through a curve drawn on the panel (eleven points from -5 V to +5 V): soft "
     "clipping, folding and other distortions. The curve is kept in each patch."},
    {"WaveShaper2", ModuleCategory::kArithmetic, ModuleSide::kAudio,
     "Bends a signal through a curve written as a formula in x, the input in volts from -5 to +5: "
     "5*tanh(x/2) clips softly, for instance. The formula is kept in each patch."},
};

}  // namespace md
