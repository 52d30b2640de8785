/*
 * Turns --automate texts into Automation records and evaluates them over time. ParseAutomation
 * splits at the first '=' into an index and comma-separated SECONDS:VALUE points. It checks each
 * point in turn and refuses with the whole text and the point's number. ParseAutomations applies
 * it to every text and refuses a repeated index. AutomationValue's binary search relies on the
 * strictly increasing times the parser enforces.
 */
#include "tools/mdhost/automation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include "tools/mdhost/args.h"
#include "tools/mdhost/error.h"

namespace mdhost {
namespace {

[[noreturn]] void Refuse(std::string_view text, const std::string& why) {
    throw HostError("--automate '" + std::string(text) + "': " + why);
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

}  // namespace

Automation ParseAutomation(std::string_view text) {
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) Refuse(text, "wants INDEX=T0:V0,T1:V1,... (seconds:value)");
    const std::string_view index_text = text.substr(0, eq);
    const auto index = ParseInteger(index_text);
    // The index must fit the int32_t of Automation, so "-1" and "3000000000" are refused.
    if (!index || *index < 0 || *index > std::numeric_limits<int32_t>::max()) {
        Refuse(text, Quoted(index_text) + " is not a parameter index");
    }
    Automation automation{static_cast<int32_t>(*index), {}};

    std::string_view rest = text.substr(eq + 1);
    if (rest.empty()) Refuse(text, "no points after '='");
    // `number` counts points from 1 for messages only. A trailing comma, as in "0:0.5,", leaves an
    // empty point 2 and is refused.
    for (size_t number = 1;; ++number) {
        const size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        const std::string point = "point " + std::to_string(number);
        if (pair.empty()) Refuse(text, point + " is empty");
        // Without a colon the value text is empty, which is no number.
        const size_t colon = pair.find(':');
        // With no colon this is the whole pair, so "1.5" gives seconds "1.5" and an empty value.
        // "1:2:3" gives value text "2:3", which is no number either.
        const std::string_view seconds_text = pair.substr(0, colon);
        const std::string_view value_text =
            colon == std::string_view::npos ? std::string_view() : pair.substr(colon + 1);
        const auto seconds = ParseNumber(seconds_text);
        const auto value = ParseNumber(value_text);
        if (!seconds || !value) Refuse(text, point + " " + Quoted(pair) + " is not SECONDS:VALUE");
        if (*seconds < 0) Refuse(text, point + ": time " + Quoted(seconds_text) + " is negative");
        if (*value < 0 || *value > 1) {
            Refuse(text, point + ": value " + Quoted(value_text) + " is outside 0 to 1");
        }
        // Strictly later, so "0:0,0:1" is refused at point 2.
        if (!automation.points.empty() && *seconds <= automation.points.back().seconds) {
            Refuse(text, point + ": time " + Quoted(seconds_text) +
                             " is not after the time of the point before it");
        }
        automation.points.push_back({*seconds, *value});
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return automation;
}

std::vector<Automation> ParseAutomations(std::span<const std::string> texts) {
    std::vector<Automation> automations;
    std::set<int32_t> indices;
    for (const std::string& text : texts) {
        Automation a = ParseAutomation(text);
        // insert reports false for an index already seen.
        if (!indices.insert(a.index).second) {
            throw HostError("--automate is given more than once for parameter " +
                            std::to_string(a.index));
        }
        automations.push_back(std::move(a));
    }
    return automations;
}

double AutomationValue(std::span<const AutomationPoint> points, double seconds) {
    // upper_bound finds the first point whose time is later than `seconds`. With points
    // (0,0),(2,1): at 1 it is the second point, so from is (0,0) and the result is lerp(0,1,0.5) =
    // 0.5. At 2 it is end, giving 1. At -1 it is begin, giving 0.
    const auto next =
        std::upper_bound(points.begin(), points.end(), seconds,
                         [](double s, const AutomationPoint& p) { return s < p.seconds; });
    if (next == points.begin()) return points.front().value;
    if (next == points.end()) return points.back().value;
    const AutomationPoint& from = *(next - 1);
    // std::lerp gives `from.value` exactly at the point's own time.
    return std::lerp(from.value, next->value,
                     (seconds - from.seconds) / (next->seconds - from.seconds));
}

}  // namespace mdhost
