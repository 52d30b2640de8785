/*
 * Tests the --automate text and the automation curve. ParseAutomation turns INDEX=T0:V0,T1:V1 into
 * a parameter index and timed points, or throws a HostError whose single line starts with the
 * option and its quoted text. ParseAutomations parses several texts in order and refuses a
 * parameter named twice. AutomationValue holds the first value before the first point and the last
 * value after the last point, and is linear between neighbouring points.
 */
#include "tools/mdhost/automation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/mdhost/error.h"

namespace mdhost {
namespace {

using Points = std::vector<AutomationPoint>;

// Flattens the points to (seconds, value) pairs, so EXPECT_EQ can compare them and print them on
// failure.
std::vector<std::pair<double, double>> PairsOf(const Points& points) {
    std::vector<std::pair<double, double>> out;
    for (const AutomationPoint& p : points) out.emplace_back(p.seconds, p.value);
    return out;
}

TEST(AutomationText, ReadsIndexAndPoints) {
    struct Case {
        const char* text;
        int32_t index;
        std::vector<std::pair<double, double>> points;
    };
    // The largest int32 is accepted as an index, times may use exponent notation, and points only
    // a microsecond apart still count as increasing.
    const Case cases[] = {
        {"0=0:0,1:1", 0, {{0, 0}, {1, 1}}},
        {"3=0.5:0.25", 3, {{0.5, 0.25}}},
        {"12=0:1,0.25:0,2:0.5,2.5:0.5", 12, {{0, 1}, {0.25, 0}, {2, 0.5}, {2.5, 0.5}}},
        {"2147483647=1e-3:1", 2147483647, {{0.001, 1}}},
        {"1=10:0,10.000001:1", 1, {{10, 0}, {10.000001, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Automation a = ParseAutomation(c.text);
        EXPECT_EQ(a.index, c.index);
        EXPECT_EQ(PairsOf(a.points), c.points);
    }
}

TEST(AutomationText, RefusesMalformedTextsNamingTheOptionAndTheFault) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each message is a fragment looked for after the prefix. Texts with no '=' get the usage
    // form; 2147483648 is one past the int32 range; and nan, inf and a trailing space are all
    // refused as not SECONDS:VALUE.
    const Case cases[] = {
        {"", "wants INDEX=T0:V0,T1:V1"},
        {"3", "wants INDEX=T0:V0,T1:V1"},
        {"3:0:0.5", "wants INDEX=T0:V0,T1:V1"},
        {"3=", "no points"},
        {"=0:0.5", "'' is not a parameter index"},
        {"x=0:0.5", "'x' is not a parameter index"},
        {"-1=0:0.5", "'-1' is not a parameter index"},
        {"1.5=0:0.5", "'1.5' is not a parameter index"},
        {"2147483648=0:0.5", "'2147483648' is not a parameter index"},
        {"3=0:1.5", "point 1: value '1.5' is outside 0 to 1"},
        {"3=0:-0.1", "point 1: value '-0.1' is outside 0 to 1"},
        {"3=0:0,1:1.0001", "point 2: value '1.0001' is outside 0 to 1"},
        {"3=-1:0.5", "point 1: time '-1' is negative"},
        {"3=1:0.5,0.5:0.2", "point 2: time '0.5' is not after the time of the point before it"},
        {"3=0:0.5,0:0.2", "point 2: time '0' is not after"},
        {"3=0:0.5,,1:1", "point 2 is empty"},
        {"3=0:0.5,", "point 2 is empty"},
        {"3=,0:0.5", "point 1 is empty"},
        {"3=0", "point 1 '0' is not SECONDS:VALUE"},
        {"3=0:", "point 1 '0:' is not SECONDS:VALUE"},
        {"3=:0.5", "point 1 ':0.5' is not SECONDS:VALUE"},
        {"3=a:0.5", "point 1 'a:0.5' is not SECONDS:VALUE"},
        {"3=0:half", "point 1 '0:half' is not SECONDS:VALUE"},
        {"3=0:0.5:1", "point 1 '0:0.5:1' is not SECONDS:VALUE"},
        {"3=0:0.5 ", "point 1 '0:0.5 ' is not SECONDS:VALUE"},
        {"3=nan:0.5", "point 1 'nan:0.5' is not SECONDS:VALUE"},
        {"3=inf:0.5", "point 1 'inf:0.5' is not SECONDS:VALUE"},
        {"3=0:nan", "point 1 '0:nan' is not SECONDS:VALUE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseAutomation(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const HostError& e) {
            const std::string message = e.what();
            // rfind at position 0 checks that the message begins with the option and the quoted
            // text, not merely contains them.
            EXPECT_EQ(message.rfind("--automate '" + std::string(c.text) + "': ", 0), 0u)
                << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            // The message must be a single line.
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

TEST(AutomationText, EachParameterIsAutomatedOnce) {
    const std::vector<std::string> distinct = {"0=0:0", "2=0:1,1:0", "1=0:0.5"};
    // The indices keep the order the texts were given in; they are not sorted.
    const auto automations = ParseAutomations(distinct);
    ASSERT_EQ(automations.size(), 3u);
    EXPECT_EQ(automations[0].index, 0);
    EXPECT_EQ(automations[1].index, 2);
    EXPECT_EQ(automations[2].index, 1);

    const std::vector<std::string> repeated = {"0=0:0", "2=0:1", "0=1:1"};
    try {
        ParseAutomations(repeated);
        ADD_FAILURE() << "accepted";
    } catch (const HostError& e) {
        // Parameter 0 is refused as repeated even though its two texts differ.
        EXPECT_STREQ(e.what(), "--automate is given more than once for parameter 0");
    }
    // A malformed text is refused as such, wherever it stands.
    const std::vector<std::string> malformed = {"0=0:0", "1=0:2"};
    // Here the second text's value of 2 lies outside 0 to 1.
    EXPECT_THROW(ParseAutomations(malformed), HostError);
}

TEST(AutomationValue, HoldsTheEndsAndIsLinearBetweenPoints) {
    // Values that are sums of powers of two, so the expected results are exact.
    const Points ramp = {{1, 0.25}, {3, 0.75}, {4, 0.5}, {6, 0.5}, {7, 1}};
    struct Case {
        double seconds;
        double value;
    };
    // A worked example: 1.5 lies a quarter of the way from (1, 0.25) to (3, 0.75), giving 0.25 +
    // 0.5 × 0.25 = 0.375. On the falling segment from (3, 0.75) to (4, 0.5), 3.75 gives 0.75 −
    // 0.75 × 0.25 = 0.5625.
    const Case cases[] = {
        {0, 0.25},    {0.5, 0.25},                                     // before the first point
        {1, 0.25},    {3, 0.75},      {4, 0.5},     {6, 0.5}, {7, 1},  // on the points
        {2, 0.5},     {1.5, 0.375},   {2.5, 0.625},                    // rising
        {3.5, 0.625}, {3.75, 0.5625},                                  // falling
        {5, 0.5},                                                      // level
        {6.5, 0.75},  {6.25, 0.625},                                   // rising to the end
        {7.001, 1},   {1e9, 1},                                        // after the last point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(AutomationValue(ramp, c.seconds), c.value);
    }

    // A single point holds its value before, at and after its time.
    const Points single = {{2, 0.3}};
    for (const double seconds : {0.0, 2.0, 5.0}) EXPECT_EQ(AutomationValue(single, seconds), 0.3);
}

TEST(AutomationValue, GivesAPointsValueExactlyAtItsTime) {
    // Values and times that have no exact binary form: interpolating towards a point by its
    // fraction of the segment could miss it by a rounding step.
    const Automation a = ParseAutomation("0=0.1:0.1,0.3:0.7,1.1:0.3,1.7:0.9");
    // Compared exactly, with no tolerance, against the parsed values themselves.
    for (const AutomationPoint& p : a.points) {
        SCOPED_TRACE(p.seconds);
        EXPECT_EQ(AutomationValue(a.points, p.seconds), p.value);
    }
}

}  // namespace
}  // namespace mdhost
