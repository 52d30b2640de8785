// libFuzzer target of the expression evaluator. Each input is evaluated as an expression, as a
// wave shaper formula (its 513-point curve) and as a wave shaper point list. The evaluator
// must answer a known error code with a position inside the text, and the curves must hold
// finite numbers only. A violation aborts, as a crash would.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "media/evaluator.h"
#include "modules/wave_shaper.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_evaluator: %s\n", what);
    std::abort();
}

void CheckFinite(const md::ug_wave_shaper::Table& table, const char* what) {
    for (float v : table) {
        if (!std::isfinite(v)) Fail(what);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Variables persist between inputs, as they do in the process; one table per input keeps
    // runs reproducible.
    md::EvaluatorVariables variables;
    md::Evaluator evaluator(variables);

    double value = 0.0;
    bool assigned = false;
    const int error = evaluator.Evaluate(text, value, assigned);
    if (error < 0 || error > 9) Fail("unknown error code");
    if ((error == 0) != md::Evaluator::ErrorText(error).empty()) Fail("error text");
    if (evaluator.error_position() > md::Evaluator::kMaxText) Fail("error beyond the text");
    if (evaluator.error_token().size() > md::Evaluator::kMaxToken) Fail("overlong token");

    md::ug_wave_shaper::Table table;
    md::ug_wave_shaper2::BuildFormulaCurve(text, evaluator, table);
    CheckFinite(table, "formula curve not finite");
    md::ug_wave_shaper::BuildPointCurve(text, table);
    CheckFinite(table, "point curve not finite");
    return 0;
}
