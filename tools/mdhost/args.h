// Command-line arguments of one mdhost command: positional arguments and "--name value"
// options, checked against the options the command knows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mdhost/error.h"

namespace mdhost {

// A command line of the wrong shape: an unknown or mistyped command or option, a missing or
// repeated one, too few or too many arguments. Reported like any HostError, with exit status 2.
class UsageError : public HostError {
public:
    using HostError::HostError;
};

struct OptionSpec {
    std::string_view name;    // with its dashes: "--seconds", "-o"
    bool repeats = false;     // may be given more than once
    bool takes_value = true;  // false: a switch, present or not
};

class Args {
public:
    // Throws UsageError for an unknown option (saying which were expected, or the near miss
    // it was meant as), a missing value, a repeated single option, or a positional count
    // outside [min, max].
    static Args Parse(std::span<const std::string_view> args, std::span<const OptionSpec> options,
                      size_t min_positional, size_t max_positional);

    const std::vector<std::string>& positional() const { return positional_; }
    bool Has(std::string_view option) const { return options_.contains(option); }
    std::optional<std::string> Value(std::string_view option) const;
    std::vector<std::string> Values(std::string_view option) const;

    // Numeric options, range-checked; nullopt when the option is absent. Throw HostError
    // naming the option when the value is not a number in [min, max].
    std::optional<double> Number(std::string_view option, double min, double max) const;
    std::optional<int64_t> Integer(std::string_view option, int64_t min, int64_t max) const;

private:
    std::vector<std::string> positional_;
    std::map<std::string, std::vector<std::string>, std::less<>> options_;
};

// Parses all of `text` as a number; nullopt for anything else.
std::optional<double> ParseNumber(std::string_view text);
std::optional<int64_t> ParseInteger(std::string_view text);

}  // namespace mdhost
