// "Patch Parameter - Level Out": each response's reading of a known level, measured where the
// panel sees it (the control's value after the GUI's idle step), and the display scales.
#include "modules/param_out.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "envelope_gain_rig.h"
#include "gui/patch_memory_modules.h"

namespace md {
namespace {

struct ResponseCase {
    const char* response;
    const char* level;  // the slider's volts
    double seconds;
    double expected;  // the reading, volts
    double tolerance;
};

// A steady 5 V (or -5 V) settles every measurement; the slow ones are checked on their curve.
const ResponseCase kResponses[] = {
    {"0", "5", 1.0, 5.0, 1e-3},     // VU: RMS of a constant is its size
    {"0", "5", 0.3, 4.95, 2e-3},    // VU: 99 % after 300 ms
    {"1", "5", 1.0, 5.0, 1e-3},     // PPM
    {"2", "-5", 1.0, 5.0, 1e-6},    // Peak: the magnitude
    {"3", "-5", 1.0, 5.0, 1e-6},    // HeadRoom
    {"4", "-5", 1.0, -5.0, 1e-5},   // DC (Fast): signed
    {"5", "5", 1.0, 5.0 * (1.0 - std::exp(-1.0)), 5e-3},  // DC Average: one time constant
};

TEST(LevelOut, EachResponseReadsASteadyLevel) {
    for (const ResponseCase& c : kResponses) {
        SCOPED_TRACE(std::string("response ") + c.response);
        auto e = test::rig::StartPatch(std::string(R"(
root "Container" title "Root" {
  module s "Slider" title "S"
  module l "Patch Parameter - Level Out" title "L"
  connect s."Signal Out" -> l."Signal in"
  set s."Lo Value" = "-10"
  set l."Response" = ")") + c.response + R"("
  set l."Lo Value" = "-10"
  set l."Hi Value" = "10"
  control_value s 0 ")" + c.level + R"("
}
)");
        ASSERT_NE(e, nullptr);
        e->Run(static_cast<int>(44100 * c.seconds));
        e->app().Idle();
        auto* doc = dynamic_cast<ui_param_float_out*>(e->Module("L"));
        ASSERT_NE(doc, nullptr);
        const double reading = doc->DoubleValue(doc->ValueSlot());
        EXPECT_NEAR(reading, c.expected, c.tolerance);
        EXPECT_NEAR(doc->GetFloat(ui_param_float_out::kUnscaled), reading, 1e-5);
        EXPECT_NEAR(doc->GetFloat(ui_param_float_out::kScaled), (reading + 10.0) / 20.0, 1e-5)
            << "volts between -10 and 10";
        EXPECT_NEAR(doc->GetNormalised(), (reading + 10.0) / 20.0, 1e-5);
    }
}

TEST(LevelOut, ScalesPlaceTheLevelBetweenLoAndHi) {
    using L = ui_param_float_out;
    const double vu_top = std::pow(10.0, 3.0 / 20.0);
    const struct {
        double volts;
        int scale;
        double lo, hi;
        double expected;
    } cases[] = {
        {5.0, L::kVolts, 0.0, 10.0, 0.5},
        {12.0, L::kVolts, 0.0, 10.0, 1.0},
        {6.0, L::kVolts, 5.0, 5.0, 1.0},  // an empty range: which side the level is on
        {10.0, L::kDecibels, -60.0, 0.0, 1.0},
        {-1.0, L::kDecibels, -60.0, 0.0, 40.0 / 60.0},  // -20 dB
        {0.0, L::kDecibels, -60.0, 0.0, 0.0},            // silence
        {10.0, L::kVuStretch, 0.0, 10.0, 0.9 / (vu_top - 0.1)},  // 0 VU
        {1.0, L::kVuStretch, 0.0, 10.0, 0.0},                    // -20 VU
        {20.0, L::kVuStretch, 0.0, 10.0, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(L::Scaled(c.volts, c.scale, c.lo, c.hi), c.expected, 1e-9)
            << c.volts << " V on scale " << c.scale;
    }
}

}  // namespace
}  // namespace md
