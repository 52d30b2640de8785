#include "modules/wave_shaper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/uplug.h"

namespace md {

namespace {

constexpr int kLast = ug_wave_shaper::kTableSize - 2;  // entry 512, the curve's end
constexpr float kCurveLimit = 1000.0f;                 // sample units: 10 kV

// A curve value as the table keeps it: tiny values as 0 (no denormals downstream), NaN as 0,
// everything within +-kCurveLimit.
float Stored(double v) {
    if (!(std::fabs(v) >= 1e-20)) return 0.0f;
    return static_cast<float>(std::clamp(v, -static_cast<double>(kCurveLimit),
                                         static_cast<double>(kCurveLimit)));
}

}  // namespace

ug_wave_shaper::Curve::Curve() {
    built_from.reserve(UPlug::kTextRoom);
}

ug_wave_shaper::ug_wave_shaper() : curve_(std::make_shared<Curve>()) {}

std::unique_ptr<ug_base> ug_wave_shaper::CreateInstance() const {
    return std::make_unique<ug_wave_shaper>();
}

std::unique_ptr<ug_base> ug_wave_shaper::Clone() {
    std::unique_ptr<ug_base> copy = ug_control::Clone();
    static_cast<ug_wave_shaper&>(*copy).curve_ = curve_;
    return copy;
}

void ug_wave_shaper::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&in_,  DR_IN,  PT_AUDIO, "Signal In",  "0", "", kAudioDefault));
    list.push_back(InterfaceObject::Make(&out_, DR_OUT, PT_AUDIO, "Signal Out"));
    InterfaceObject ignore = IgnoreProgramChangeDescriptor();
    ignore.flags = kHidden;
    list.push_back(std::move(ignore));
    // Not a GUI-side plug (0x400): a GUI-side plug gives the unit no plug, and the shape's
    // patch parameter reaches the unit only through this input (by the constant feeding it).
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_TEXT, "shape", "", "", kPatchStored | kHidden));
    // clang-format on
}

void ug_wave_shaper::Open() {
    ug_control::Open();
    TakeShape();
    Choose(position);
}

void ug_wave_shaper::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState) {
    if (connection != nullptr && connection->to == plug(pn_shape)) TakeShape();
    Choose(time);
}

void ug_wave_shaper::TakeShape() {
    const std::string& text = plug(pn_shape)->TextValue();
    const std::string_view shape = text.empty() ? DefaultShape() : std::string_view(text);
    Curve& c = *curve_;
    if (c.built && c.built_from == shape) return;
    RebuildCurve(shape);
    AssignTextInPlace(c.built_from, shape);
    c.built = true;
}

void ug_wave_shaper::Choose(uint32_t time) {
    const bool streams = plug(pn_signal_in)->state == ST_RUN;
    if (streams) {
        SetProcess(&ug_wave_shaper::Process);
    } else {
        SetProcess(&ug_wave_shaper::ProcessConstant);
        ResetStaticCount();
    }
    // A static output sends ST_STATIC again for a new curve, so that it reaches the receivers;
    // a streaming one is read sample by sample anyway.
    plug(pn_signal_out)->TransmitState(time, streams ? ST_RUN : ST_STATIC);
}

float ug_wave_shaper::Transfer(const Table& t, float in) {
    const float f = (in + 0.5f) * 512.0f;
    if (!(f > 0.0f)) return t[0];  // below the curve, or NaN
    if (f >= 512.0f) return t[kLast];
    const int g = static_cast<int>(f);
    const float fraction = f - static_cast<float>(g);
    return t[static_cast<size_t>(g)] +
           fraction * (t[static_cast<size_t>(g) + 1] - t[static_cast<size_t>(g)]);
}

void ug_wave_shaper::Process(int offset, int count) {
    const Table& t = curve_->table;
    const float* in = in_ + offset;
    float* out = out_ + offset;
    for (int i = 0; i < count; ++i) out[i] = Transfer(t, in[i]);
}

void ug_wave_shaper::ProcessConstant(int offset, int count) {
    Process(offset, count);
    CountStaticSamples(count);
}

void ug_wave_shaper::RebuildCurve(std::string_view shape) {
    BuildPointCurve(shape, curve_->table);
}

void ug_wave_shaper::BuildPointCurve(std::string_view shape, Table& table) {
    ShapePoints shape_points;
    shape_points.Parse(shape);
    const auto& p = shape_points.points();
    table.fill(0.0f);
    double start = 0.0;
    for (size_t i = 1; i < kPoints; ++i) {
        const double end = p[i].x * 5.12;
        // Only the table's own indices are written, whatever the points say.
        const double first = std::max(start, 0.0);
        const double stop = std::min(end, static_cast<double>(kLast));
        if (end > start) {
            for (int j = static_cast<int>(std::ceil(first)); j < stop; ++j) {
                const double y = p[i - 1].y + (j - start) / (end - start) * (p[i].y - p[i - 1].y);
                table[static_cast<size_t>(j)] = Stored((50.0 - y) * 0.01);
            }
        }
        // The next segment starts at this one's end, as a whole index (a point far outside
        // the table, or not a number, leaves nothing to write beyond it).
        start = std::isnan(end) ? 0.0 : std::trunc(std::clamp(end, -1e9, 1e9));
    }
    table[kLast] = Stored(2.0 * table[kLast - 1] - table[kLast - 2]);
    table[kLast + 1] = table[kLast];
}

// --- ug_wave_shaper2 ----------------------------------------------------------------------

std::unique_ptr<ug_base> ug_wave_shaper2::CreateInstance() const {
    return std::make_unique<ug_wave_shaper2>();
}

void ug_wave_shaper2::RebuildCurve(std::string_view shape) {
    BuildFormulaCurve(shape, curve().evaluator, curve().table);
}

void ug_wave_shaper2::BuildFormulaCurve(std::string_view formula, Evaluator& evaluator,
                                        Table& table) {
    for (int j = 0; j <= kLast; ++j) {
        const double x = (j * (1.0 / 512.0) - 0.5) * 10.0;
        // Assignments the formula makes are published once, with the last point.
        const double y = evaluator.EvaluateFormula(formula, x, j == kLast);
        table[static_cast<size_t>(j)] = Stored(static_cast<float>(y * 0.1));
    }
    table[kLast + 1] = table[kLast];
}

}  // namespace md
