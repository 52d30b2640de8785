// The expression evaluator: results and error codes for a table of expressions, the error
// texts, variables shared between evaluators, the environment, input limits, and the shared
// variables used from two threads at once (run under ThreadSanitizer in CI).

#include "media/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace md {
namespace {

constexpr double kPi = 3.141592653589793;

struct Result {
    int error;
    double value;
    bool assigned;
};

Result Eval(Evaluator& ev, const std::string& text) {
    Result r{};
    r.error = ev.Evaluate(text, r.value, r.assigned);
    return r;
}

TEST(Evaluator, ResultsAndErrorsOfExpressions) {
    struct Case {
        const char* text;
        int error;
        double value;  // after an error: what had been computed
    };
    const Case cases[] = {
        // Precedence and signs.
        {"2+3*4", 0, 14},
        {"(2+3)*4", 0, 20},
        {"2-3-4", 0, -5},
        {"24/4/2", 0, 3},
        {"-2^2", 0, 4},
        {"2^-1", 0, 0.5},
        {"2^3^2", 0, 8},
        {"-(2+1)", 0, -3},
        {"+7", 0, 7},
        {"10 % 4", 0, 2},
        {"-7 % 3", 0, -1},
        {" \t1.5 *\t2 ", 0, 3},
        // Text after a complete expression is ignored.
        {"2 3", 0, 2},
        {"1e5", 0, 1},
        {"1.5.2", 0, 1.5},
        {"2=3", 0, 2},
        // Constants, case-blind.
        {"PI", 0, kPi},
        {"pi", 0, kPi},
        {"E", 0, 2.718281828459045},
        // Functions.
        {"hypot(3,4)", 0, 5},
        {"sin(pi/2)", 0, 1},
        {"COS(0)", 0, 1},
        {"atan(1)*4", 0, kPi},
        {"exp(0)+log(1)+log10(100)", 0, 3},
        {"sqrt(16)", 0, 4},
        {"floor(-1.5)", 0, -2},
        {"ceil(-1.5)", 0, -1},
        {"abs(-3)", 0, 3},
        {"deg(pi)", 0, 180},
        {"rad(180)", 0, kPi},
        {"sgn(0)", 0, 1},
        {"sgn(-0.1)", 0, -1},
        {"min(4,-2)", 0, -2},
        {"max(4,-2)", 0, 4},
        {"tanh(0)+sinh(0)+cosh(0)", 0, 1},
        {"max(1,(2))", 0, 2},
        // Errors.
        {"7/0", 3, 7},
        {"7%0", 3, 7},
        {"1+7/0", 3, 1},
        {"(7/0)", 3, 7},
        {"sin(1,2)", 7, 0},
        {"max(1)", 7, 0},
        {"max(1,2,3,4)", 7, 0},
        {"foo(1)", 6, 0},
        {"sin()", 8, 0},
        {"sin(1,)", 8, 0},
        {"sin(1", 2, 0},
        {"()", 8, 0},
        {"(1+2", 2, 3},
        {"2*(3", 2, 2},
        {"", 9, 0},
        {"  \t", 9, 0},
        {"$", 1, 0},
        {"1+$", 1, 1},
        {"3-", 1, 3},
        {"*2", 1, 0},
        {"undefined_name", 4, 0},
        {"2*nothing", 4, 2},
        {"a = b = 1", 4, 0},
    };
    EvaluatorVariables variables;
    Evaluator ev(variables);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result r = Eval(ev, c.text);
        EXPECT_EQ(r.error, c.error) << Evaluator::ErrorText(r.error);
        EXPECT_NEAR(r.value, c.value, 1e-12);
        EXPECT_FALSE(r.assigned);
    }
}

TEST(Evaluator, ErrorTextsAndWhereTheErrorWasFound) {
    const char* texts[] = {"Syntax error",
                           "Unbalanced parenthesis",
                           "Division by zero",
                           "Unknown variable",
                           "Maximum variables exceeded",
                           "Unrecognised funtion",
                           "Wrong number of arguments to funtion",
                           "Missing an argument",
                           "Empty expression"};
    for (int code = 1; code <= 9; ++code) {
        EXPECT_EQ(Evaluator::ErrorText(code), texts[code - 1]);
    }
    EXPECT_EQ(Evaluator::ErrorText(0), "");
    EXPECT_EQ(Evaluator::ErrorText(10), "");

    struct Case {
        const char* text;
        size_t position;
        const char* token;
    };
    const Case cases[] = {{"1 + $", 4, "$"}, {"2 * zz + 1", 7, "zz"}, {"sin(1,2)", 8, ")"}};
    EvaluatorVariables variables;
    Evaluator ev(variables);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NE(Eval(ev, c.text).error, 0);
        EXPECT_EQ(ev.error_position(), c.position);
        EXPECT_EQ(ev.error_token(), c.token);
    }
}

TEST(Evaluator, VariablesAreAssignedReadAndRemoved) {
    EvaluatorVariables variables;
    Evaluator ev(variables);
    Result r = Eval(ev, "a = 5");
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.value, 5);
    EXPECT_TRUE(r.assigned);
    EXPECT_EQ(Eval(ev, "a*2").value, 10);
    EXPECT_EQ(Eval(ev, "B = a + (c = 1)").value, 6);
    EXPECT_EQ(Eval(ev, "b + c").value, 7) << "names are case-blind";

    // Only the first 15 characters of a name count.
    EXPECT_EQ(Eval(ev, "abcdefghijklmnoXYZ = 3").error, 0);
    EXPECT_EQ(Eval(ev, "abcdefghijklmnoQ").value, 3);

    // Another evaluator on the same variables sees them.
    Evaluator other(variables);
    EXPECT_EQ(Eval(other, "a").value, 5);

    r = Eval(ev, "a =");
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.assigned);
    EXPECT_EQ(Eval(ev, "a").error, Evaluator::kUnknownVariable);
    EXPECT_EQ(Eval(other, "a").error, Evaluator::kUnknownVariable);

    // 50 slots; the 51st variable is refused, a new value for an old name is not.
    EvaluatorVariables full;
    Evaluator f(full);
    for (int i = 0; i < EvaluatorVariables::kSlots; ++i) {
        ASSERT_EQ(f.SetVariable("v" + std::to_string(i), i), 0) << i;
    }
    EXPECT_EQ(Eval(f, "w = 1").error, Evaluator::kTooManyVariables);
    EXPECT_EQ(f.SetVariable("w", 1), Evaluator::kTooManyVariables);
    EXPECT_EQ(Eval(f, "v7 = 70").error, 0);
    EXPECT_EQ(Eval(f, "v7 + v49").value, 119);
    f.ClearVariable("v0");
    EXPECT_EQ(Eval(f, "w = 1").error, 0);
}

TEST(Evaluator, NamesWithALeadingUnderscoreReadTheEnvironment) {
    // The whole text is lower-cased, so the variable read is the lower-case name.
    ASSERT_EQ(setenv("md_eval_level", "2.5", 1), 0);
    unsetenv("md_eval_missing");
    EvaluatorVariables variables;
    Evaluator ev(variables);
    EXPECT_EQ(Eval(ev, "_MD_EVAL_LEVEL * 2").value, 5);
    EXPECT_EQ(Eval(ev, "_md_eval_missing").error, Evaluator::kUnknownVariable);
    EXPECT_EQ(Eval(ev, "_").error, Evaluator::kUnknownVariable);
    unsetenv("md_eval_level");
}

TEST(Evaluator, OverlongInputIsRefusedNotOverrun) {
    EvaluatorVariables variables;
    Evaluator ev(variables);
    EXPECT_EQ(Eval(ev, std::string(Evaluator::kMaxToken + 1, '1')).error, Evaluator::kSyntax);
    EXPECT_EQ(Eval(ev, std::string(Evaluator::kMaxToken, '1')).error, 0);
    std::string sum = "1";
    while (sum.size() <= Evaluator::kMaxText) sum += "+1";
    EXPECT_EQ(Eval(ev, sum).error, Evaluator::kSyntax);
    EXPECT_EQ(Eval(ev, sum.substr(0, Evaluator::kMaxText - 1)).value,
              (Evaluator::kMaxText - 1 + 1) / 2.0);
    // Deep nesting stays within the text limit, so within the stack.
    EXPECT_EQ(Eval(ev, std::string(140, '(') + "1" + std::string(140, ')')).value, 1);
    // A formula is cut at 200 bytes and evaluated.
    std::string formula(Evaluator::kMaxFormula, ' ');
    formula += "1";
    EXPECT_EQ(ev.EvaluateFormula(formula, 0.0), 0.0) << "the 1 is cut off: empty";
    EXPECT_EQ(ev.EvaluateFormula("x*2", 1.5), 3.0);
}

// Two threads evaluate at once: the audio side builds curves (never waiting to publish), the
// application side draws the same formula and reads variables the other publishes. Each
// evaluation must give what it gives alone, and the two variables assigned in one expression
// must always be seen together.
TEST(EvaluatorThreads, EvaluationsOnTwoThreadsShareVariablesWhole) {
    EvaluatorVariables variables;
    constexpr int kRounds = 300;
    constexpr const char* kFormula = "p = (q = 5 * sin(x/pi) + x)";
    auto expected = [](double x) { return 5 * std::sin(x / kPi) + x; };

    Evaluator audio(variables, false);
    std::vector<std::string> failures;
    std::thread audio_thread([&] {
        for (int round = 0; round < kRounds; ++round) {
            for (int j = 0; j <= 512; j += 8) {
                const double x = (j / 512.0 - 0.5) * 10.0;
                const double y = audio.EvaluateFormula(kFormula, x, j == 512);
                if (y != expected(x)) failures.push_back("audio side: " + std::to_string(x));
            }
        }
    });

    Evaluator gui(variables, true);
    for (int round = 0; round < kRounds * 4; ++round) {
        const double x = round % 11 - 5.0;
        if (gui.EvaluateFormula("5 * sin(x/pi) + x", x) != expected(x)) {
            ADD_FAILURE() << "application side: " << x;
        }
        double d = 0.0;
        bool assigned = false;
        const int error = gui.Evaluate("p - q", d, assigned);
        if (error == 0) {
            EXPECT_EQ(d, 0.0) << "p and q are published together";
        } else {
            EXPECT_EQ(error, Evaluator::kUnknownVariable) << "before the first publish";
        }
        EXPECT_EQ(gui.SetVariable("g", round), 0);
    }
    audio_thread.join();
    EXPECT_TRUE(failures.empty()) << failures.front();

    // Whatever the audio side could not publish while the other wrote goes with its next
    // change; afterwards every evaluator sees the last point's values and the other's "g".
    EXPECT_EQ(audio.SetVariable("done", 1), 0);
    Evaluator later(variables);
    double p = 0.0;
    bool assigned = false;
    ASSERT_EQ(later.Evaluate("p", p, assigned), 0);
    EXPECT_EQ(p, expected(5.0));
    double g = 0.0;
    ASSERT_EQ(later.Evaluate("g", g, assigned), 0);
    EXPECT_EQ(g, kRounds * 4 - 1);
}

}  // namespace
}  // namespace md
