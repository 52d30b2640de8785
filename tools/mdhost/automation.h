// Host automation for mdhost render: a parameter's value as a piecewise-linear function of
// time, given on the command line as INDEX=T0:V0,T1:V1,... (seconds:value).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mdhost {

struct AutomationPoint {
    double seconds;  // from 0 up
    double value;    // 0 to 1
};

struct Automation {
    int32_t index;                        // host parameter index
    std::vector<AutomationPoint> points;  // at least one; times strictly increasing
};

// Parses one INDEX=T0:V0,T1:V1,... text. Throws HostError naming --automate and the text.
// Whether the plug-in has the parameter is for the caller to check.
Automation ParseAutomation(std::string_view text);

// Parses every --automate text; also throws HostError when two name the same index.
std::vector<Automation> ParseAutomations(std::span<const std::string> texts);

// The value at `seconds`: the first point's value before it, the last one's after it, linear
// in time between two points, and exactly a point's value at its time. `points` is not empty
// and its times strictly increase.
double AutomationValue(std::span<const AutomationPoint> points, double seconds);

}  // namespace mdhost
