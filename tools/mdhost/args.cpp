/*
 * Parses one mdhost command's arguments against a table of OptionSpec into positional strings and
 * a map from each given option to its values, then offers typed, range-checked lookups. Parse
 * walks the arguments once and throws UsageError for any wrong shape. Number and Integer read
 * through Value, so they see the first value given. They then parse it with ParseNumber or
 * ParseInteger, which accept only texts that are wholly a number.
 */
#include "tools/mdhost/args.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tools/cli_help.h"
#include "tools/mdhost/error.h"

namespace mdhost {

Args Args::Parse(std::span<const std::string_view> args, std::span<const OptionSpec> options,
                 size_t min_positional, size_t max_positional) {
    Args parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" and any text that parses as a number, such as "-0.5", count as positional, so
        // negative numbers never reach the option lookup.
        if (arg.size() < 2 || arg.front() != '-' || ParseNumber(arg)) {
            parsed.positional_.emplace_back(arg);
            continue;
        }
        const auto spec = std::find_if(options.begin(), options.end(),
                                       [&](const OptionSpec& o) { return o.name == arg; });
        if (spec == options.end()) {
            // Only for the error message: "--secnds" against "--seconds" yields "did you mean
            // '--seconds'?", otherwise the list of every known option.
            std::vector<std::string_view> names;
            for (const OptionSpec& o : options) names.push_back(o.name);
            throw UsageError("unknown option " + std::string(arg) + "; " +
                             (names.empty() ? std::string("this command takes no options")
                                            : md::cli::WhatWasMeant(arg, names)));
        }
        // operator[] creates the entry before the checks, and each entry gets a value pushed
        // below, so Has works for switches too.
        auto& values = parsed.options_[std::string(arg)];
        if (!values.empty() && !spec->repeats) {
            throw UsageError(std::string(arg) + " is given more than once");
        }
        // A switch stores one empty string, so a second use trips the repeat check above and Value
        // returns "".
        if (!spec->takes_value) {
            values.emplace_back();
            continue;
        }
        // An option that ends the line has nothing to take as its value.
        if (i + 1 == args.size()) throw UsageError(std::string(arg) + " needs a value");
        // The next argument is taken as the value even when it starts with a dash, as in
        // "--seconds -1".
        values.emplace_back(args[++i]);
    }
    const size_t n = parsed.positional_.size();
    if (n < min_positional) throw UsageError("missing arguments");
    if (n > max_positional) {
        // Here n > max_positional, so this index is the first surplus argument.
        throw UsageError("unexpected argument " + parsed.positional_[max_positional]);
    }
    return parsed;
}

std::optional<std::string> Args::Value(std::string_view option) const {
    const auto it = options_.find(option);
    if (it == options_.end()) return std::nullopt;
    // Every stored entry holds at least one value; for a repeating option this is the first one
    // given.
    return it->second.front();
}

std::vector<std::string> Args::Values(std::string_view option) const {
    const auto it = options_.find(option);
    return it == options_.end() ? std::vector<std::string>{} : it->second;
}

std::optional<double> Args::Number(std::string_view option, double min, double max) const {
    const auto text = Value(option);
    if (!text) return std::nullopt;
    const auto value = ParseNumber(*text);
    if (!value || *value < min || *value > max) {
        // std::to_string prints six decimals, so the range reads like "0.000000 to 3600.000000".
        throw HostError(std::string(option) + " wants a number from " + std::to_string(min) +
                        " to " + std::to_string(max) + ", not '" + *text + "'");
    }
    return value;
}

std::optional<int64_t> Args::Integer(std::string_view option, int64_t min, int64_t max) const {
    const auto text = Value(option);
    if (!text) return std::nullopt;
    const auto value = ParseInteger(*text);
    if (!value || *value < min || *value > max) {
        throw HostError(std::string(option) + " wants a whole number from " + std::to_string(min) +
                        " to " + std::to_string(max) + ", not '" + *text + "'");
    }
    return value;
}

std::optional<double> ParseNumber(std::string_view text) {
    // strtod rather than from_chars: the GCC and Clang standard libraries in use differ in
    // floating-point from_chars support.
    const std::string copy(text);
    // strtod would skip leading white space itself, so it is refused here; the end check below
    // refuses anything trailing, and isfinite refuses "inf" and "nan".
    if (copy.empty() || std::isspace(static_cast<unsigned char>(copy.front()))) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int64_t> ParseInteger(std::string_view text) {
    int64_t value = 0;
    // Integer from_chars takes a leading '-' but not '+', so "+5" and " 5" are refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace mdhost
