// "WaveShaper" and "WaveShaper2" measured on their output: a ramp from -7 V to +7 V through
// the curve of a point list or a formula, a shape changed while the engine runs, sleeping on
// a static input, the shape kept per patch, and the curve tables' handling of bad shapes.

#include "modules/wave_shaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/module.h"
#include "document/plug.h"
#include "engine/ug_container.h"
#include "envelope_gain_rig.h"
#include "parameters/patch_manager.h"
#include "parameters/patch_parameter.h"

namespace md {
namespace {

using test::OfflineEngine;
using test::rig::Volts;

constexpr int kRampLength = 1400;
// Volts of the ramp at sample t: -7 V to +7 V, 0.01 V per sample.
double RampVolts(int t) {
    return -7.0 + t * 0.01;
}

// A shaper of `type` fed by a streaming ramp; its output recorded.
struct ShaperRig {
    ShaperRig(const char* type, const std::string& shape) {
        std::string text = std::string(R"(root "Container" title "Root" {
  module w "Test Wave" title "W"
  module s ")") + type + R"(" title "S"
  connect w."Signal Out" -> s."Signal In"
)";
        if (!shape.empty()) text += "  set s.\"shape\" = \"" + shape + "\"\n";
        e = test::rig::StartPatch(text + "}\n");
        out = e->Plug("S", "Signal Out");
        if (out == nullptr) {
            ADD_FAILURE() << "no shaper built";
            return;
        }
        static_cast<test::rig::Wave*>(e->Unit("W"))->shape = [](uint32_t t) {
            return Volts(static_cast<float>(RampVolts(static_cast<int>(t))));
        };
        e->Record(out);
        e->Run(kRampLength);
    }
    double OutVolts(int t) const {
        return out != nullptr ? e->Recorded(out).at(static_cast<size_t>(t)) * 10.0 : NAN;
    }

    std::unique_ptr<OfflineEngine> e;
    UPlug* out = nullptr;
};

TEST(WaveShaper, CurvesOnARampFromMinusSevenToSevenVolts) {
    struct Case {
        const char* type;
        const char* shape;  // empty: the default
        std::function<double(double)> curve;  // of the input in -5..5 V
        // Volts. A point segment starts at the whole table index below the previous one's
        // end, with the previous point's value: up to 0.8 entries (0.016 V) early.
        double tolerance;
    };
    const Case cases[] = {
        {"WaveShaper", "", [](double x) { return x; }, 0.016},
        {"WaveShaper", "(-5.0,5.0)(5.0,-5.0)", [](double x) { return -x; }, 0.016},
        {"WaveShaper",
         "(-5.0,0.0)(-4.0,0.0)(-3.0,0.0)(-2.0,0.0)(-1.0,0.0)(0.0,0.0)(1.0,1.0)(2.0,2.0)(3.0,3.0)"
         "(4.0,4.0)(5.0,5.0)",
         [](double x) { return std::max(x, 0.0); }, 0.016},
        {"WaveShaper2", "", [](double x) { return 5 * std::sin(x / M_PI); }, 0.002},
        {"WaveShaper2", "x*x/5", [](double x) { return x * x / 5; }, 0.002},
        {"WaveShaper2", "x/0", [](double x) { return x; }, 0.002},
        {"WaveShaper2", "nothing_known", [](double) { return 0.0; }, 0.0},
        {"WaveShaper2", "sgn(x)*3", [](double x) { return x >= 0 ? 3.0 : -3.0; }, 0.002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " \"" << c.shape << "\"");
        ShaperRig r(c.type, c.shape);
        double worst = 0.0;
        for (int t = 0; t < kRampLength; ++t) {
            const double x = RampVolts(t);
            // The step of sgn lies between two table points: skip the interpolated one.
            if (std::string(c.shape) == "sgn(x)*3" && std::fabs(x) < 0.03) continue;
            const double expected = c.curve(std::clamp(x, -5.0, 5.0));
            worst = std::max(worst, std::fabs(r.OutVolts(t) - expected));
        }
        EXPECT_LE(worst, c.tolerance);
    }
    ShaperRig two("WaveShaper2", "");
    EXPECT_NEAR(two.OutVolts(1200), 5 * std::sin(5 / M_PI), 1e-5) << "+5 V";
    EXPECT_NEAR(two.OutVolts(700), 0.0, 1e-5) << "0 V";
}

// A static input: the output holds the constant and the unit sleeps; a new shape still
// reaches the output.
TEST(WaveShaper, StaticInputSleepsAndANewShapeReachesTheOutput) {
    auto e = test::rig::StartPatch(R"(root "Container" title "Root" {
  module s "WaveShaper2" title "S"
  set s."Signal In" = "2"
  set s."shape" = "x+1"
})");
    UPlug* out = e->Plug("S", "Signal Out");
    ASSERT_NE(out, nullptr);
    e->Record(out);
    ug_base* unit = e->Unit("S");
    UPlug* shape = test::rig::ConstantFeeding(e->Plug("S", "shape"));
    ASSERT_NE(shape, nullptr);
    e->AtTime(1000, [shape](OfflineEngine& en) {
        shape->TextValue() = "x*3";
        shape->flags |= uplug_flag::kGuiChanged;
        en.engine().PostUiNotify(shape->owner, 1, 0);
    });
    e->Run(999);
    EXPECT_FALSE(e->engine().IsLinked(unit)) << "asleep on a static input";
    e->Run(1001);
    const std::vector<float>& y = e->Recorded(out);
    EXPECT_NEAR(y[500] * 10.0, 3.0, 1e-5);
    EXPECT_NEAR(y[999] * 10.0, 3.0, 1e-5);
    EXPECT_NEAR(y[1000] * 10.0, 6.0, 1e-5) << "the new curve from the change on";
    EXPECT_NEAR(y.back() * 10.0, 6.0, 1e-5);
    EXPECT_FALSE(e->engine().IsLinked(unit));
}

// In a polyphonic container every voice's copy shapes its own voice's signal through the one
// table of its module.
TEST(WaveShaper, VoicesShareTheirModulesCurve) {
    auto e = test::rig::StartPatch(R"(root "Container" title "Root" {
  set self."Polyphony" = "4"
  module m "Midi to CV" title "M"
  module s "WaveShaper2" title "S"
  connect m."Pitch" -> s."Signal In"
  set s."shape" = "x*2 - 5"
})");
    ug_container& root = *e->app().graph();
    std::vector<ug_wave_shaper2*> copies;
    for (const auto& v : root.voices()) {
        for (const auto& u : v->modules()) {
            if (auto* s = dynamic_cast<ug_wave_shaper2*>(u.get())) copies.push_back(s);
        }
    }
    ASSERT_EQ(copies.size(), 4u);
    for (auto* c : copies) EXPECT_EQ(&c->table(), &copies[0]->table());

    UPlug* in = e->Plug("M", "MIDI In");
    e->PostMidi(10, 0x7F3C90, in);  // key 60: pitch 4.25 V
    e->PostMidi(20, 0x7F4590, in);  // key 69: 5 V
    for (auto* c : copies) e->Record(c->plug(ug_wave_shaper::pn_signal_out));
    e->Run(512);
    std::vector<double> outs;
    for (auto* c : copies) {
        outs.push_back(e->Recorded(c->plug(ug_wave_shaper::pn_signal_out)).back() * 10.0);
    }
    std::sort(outs.begin(), outs.end());
    // Idle voices shape 0 V to -5 V.
    EXPECT_NEAR(outs[0], -5.0, 1e-4);
    EXPECT_NEAR(outs[1], -5.0, 1e-4);
    EXPECT_NEAR(outs[2], 2 * (5.0 - 9.0 / 12.0) - 5, 1e-4);
    EXPECT_NEAR(outs[3], 2 * 5.0 - 5, 1e-4);
}

// A patch loaded from its file, as the plug-in loads it, and started.
std::unique_ptr<OfflineEngine> StartLoaded(std::string_view text) {
    auto e = std::make_unique<OfflineEngine>(512);
    EXPECT_TRUE(e->LoadTextAsFile(text)) << e->error();
    EXPECT_TRUE(e->Start()) << e->error();
    return e;
}

// "shape" is stored per patch: program changes switch the curve of the running unit, and an
// edit of the shape (what the panel's text field and curve editor do) is heard at once and
// kept in the current patch only. A file that stores per-patch shapes starts with those of
// its current patch; a file without them has its one shape in every patch.
TEST(WaveShaper, TheShapeIsKeptPerPatch) {
    struct Case {
        const char* name;
        const char* memory;  // patch-memory lines of the root
        int first_patch;
        double first_volts, other_volts;  // 2 V through the curves of the first and patch 2
    };
    const Case cases[] = {
        {"shapes stored per patch",
         "  current_patch 1\n"
         "  parameter 0 text \"shape\" plug s.\"shape\"\n"
         "  value 0 1 \"x*3\"\n"
         "  value 0 2 \"x+2\"\n",
         1, 6.0, 4.0},
        {"one shape", "", 0, 3.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = StartLoaded(std::string(R"(root "Container" title "Root" {
  module s "WaveShaper2" title "S"
  set s."Signal In" = "2"
  set s."shape" = "x+1"
)") + c.memory + "}\n");
        CContainer& root = *e->document().root();
        CPlug2* shape = e->Module("S")->FindPlug("shape");
        auto* p = dynamic_cast<PatchParameter_text*>(root.patch_manager()->FindParameter(*shape));
        ASSERT_NE(p, nullptr) << "the plug has its patch parameter";
        if (*c.memory == '\0') {
            EXPECT_EQ(p->value(127), "x+1") << "in every patch";
        }
        UPlug* out = e->Plug("S", "Signal Out");
        e->Record(out);

        e->AtTime(1000, [](OfflineEngine& en) { en.document().root()->SelectProgram(2); });
        // The formula field (or a dragged curve) sets the plug's value.
        e->AtTime(2000, [shape](OfflineEngine&) { shape->SetValueText("x-1"); });
        e->AtTime(3000, [&c](OfflineEngine& en) {
            en.document().root()->SelectProgram(c.first_patch);
        });
        e->AtTime(4000, [](OfflineEngine& en) { en.document().root()->SelectProgram(2); });
        e->Run(5000);
        const std::vector<float>& y = e->Recorded(out);
        const auto volts = [&y](int t) { return y.at(static_cast<size_t>(t)) * 10.0; };
        EXPECT_NEAR(volts(999), c.first_volts, 1e-5);
        EXPECT_NEAR(volts(1000), c.other_volts, 1e-5) << "program 2";
        EXPECT_NEAR(volts(2000), 1.0, 1e-5) << "edited";
        EXPECT_NEAR(volts(3000), c.first_volts, 1e-5) << "back to the first program";
        EXPECT_NEAR(volts(4999), 1.0, 1e-5) << "program 2 kept its edit";
        EXPECT_EQ(p->value(2), "x-1");
        EXPECT_EQ(shape->value(), "x-1") << "the plug shows the current patch";
        EXPECT_EQ(p->value(c.first_patch), c.first_patch == 1 ? "x*3" : "x+1");
    }
}

TEST(WaveShaper, CurveTablesStayFiniteWhateverTheShape) {
    struct Case {
        const char* shape;
        bool formula;
    };
    const Case cases[] = {
        {"", false},
        {"(", false},
        {"(1e300,nan)(inf,-inf)(-1e300,5)", false},
        {"(-5,5)(5,5)(-5,5)(5,-5)(0,0)(0,0)(0,0)(0,0)(0,0)(0,0)(0,0)(0,0)(5,5)", false},
        {"log(x)", true},
        {"1/x", true},
        {"exp(x*1000)", true},
        {"x^x", true},
    };
    EvaluatorVariables variables;
    Evaluator ev(variables);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        ug_wave_shaper::Table t;
        t.fill(1.0f);
        if (c.formula) {
            ug_wave_shaper2::BuildFormulaCurve(c.shape, ev, t);
        } else {
            ug_wave_shaper::BuildPointCurve(c.shape, t);
        }
        for (float v : t) ASSERT_TRUE(std::isfinite(v));
        for (float in : {-1e30f, -0.5f, 0.0f, 0.25f, 0.5f, 1e30f, NAN, 1e-40f}) {
            EXPECT_TRUE(std::isfinite(ug_wave_shaper::Transfer(t, in))) << in;
        }
    }
}

}  // namespace
}  // namespace md
