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

namespace mdhost {

struct OptionSpec {
    std::string_view name;    // with its dashes: "--seconds", "-o"
    bool repeats = false;     // may be given more than once
    bool takes_value = true;  // false: a switch, present or not
};

class Args {
public:
    // Throws HostError for an unknown option, a missing value, a
    // repeated single option, or a positional count outside [min, max].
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
