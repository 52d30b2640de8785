// What the command-line tools (mdpatch, mdhost, mdres) share about their own command lines: one
// form of --help for a tool and for each of its commands, and the near miss of a mistyped
// command or option ("did you mean ...").
//
// Header only, so that each tool takes it without another library. Any thread.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace md::cli {

// One option of a command: "-o" with value "FILE", or a switch without value.
struct OptionHelp {
    std::string_view name;   // with its dashes
    std::string_view value;  // placeholder of its value; empty for a switch
    std::string_view text;   // what it does, one line
};

// One command of a tool.
struct CommandHelp {
    std::string_view name;      // "build"; "chunk get" for a command with a sub-command
    std::string_view synopsis;  // the arguments after the name: "FILE.txt -o FILE.dat"; a
                                // long one may hold line breaks, indented when printed
    std::string_view summary;   // one line
    std::string_view details;   // more lines, each ending in '\n'; may be empty
    std::span<const OptionHelp> options;
};

// A tool and its commands.
struct ToolHelp {
    std::string_view tool;   // "mdpatch"
    std::string_view about;  // one line
    std::span<const CommandHelp> commands;
    std::string_view exit_status;  // one line
};

// Edit distance in which swapping two neighbouring letters counts as one edit ("bulid" is one
// from "build"); letters compare without case.
inline size_t EditDistance(std::string_view a, std::string_view b) {
    const auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    };
    // Three rows of the table: two before the current one.
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = same(a[i - 1], b[j - 1]) ? 0 : 1;
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
        std::swap(before, previous);
        std::swap(previous, row);
    }
    return previous[b.size()];
}

// The name a mistyped `typed` most likely meant: the closest of `names` (letters compared
// without case) within one edit for short names and two for names of five letters or more
// (dashes of options not counted), else the only name that `typed` begins (at least three
// letters typed). nullopt when nothing is that close, or two names are equally close.
inline std::optional<std::string_view> NearMiss(std::string_view typed,
                                                std::span<const std::string_view> names) {
    const auto letters = [](std::string_view s) {
        return s.substr(std::min(s.find_first_not_of('-'), s.size()));
    };
    std::optional<std::string_view> best;
    size_t best_distance = 0;
    bool tie = false;
    for (const std::string_view name : names) {
        if (typed == name) continue;
        const size_t limit = letters(name).size() >= 5 ? 2 : 1;
        const size_t d = EditDistance(typed, name);  // 0 for a name typed in other case
        if (d > limit) continue;
        if (!best || d < best_distance) {
            best = name;
            best_distance = d;
            tie = false;
        } else if (d == best_distance) {
            tie = true;
        }
    }
    if (best && !tie) return best;
    if (best) return std::nullopt;
    std::optional<std::string_view> prefix_of;
    if (letters(typed).size() >= 3) {
        for (const std::string_view name : names) {
            if (name.size() > typed.size() && name.starts_with(typed)) {
                if (prefix_of) return std::nullopt;  // more than one
                prefix_of = name;
            }
        }
    }
    return prefix_of;
}

// "did you mean 'build'?" for a near miss, else "expected one of: a, b, c".
inline std::string WhatWasMeant(std::string_view typed, std::span<const std::string_view> names) {
    if (const auto near = NearMiss(typed, names)) {
        return "did you mean '" + std::string(*near) + "'?";
    }
    std::string out = "expected one of: ";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += names[i];
    }
    return out;
}

// `text` with `indent` blanks after each of its line breaks.
inline std::string Indented(std::string_view text, size_t indent) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '\n') out.append(indent, ' ');
    }
    return out;
}

// "usage: TOOL NAME SYNOPSIS", the synopsis's further lines under its first.
inline std::string UsageLine(std::string_view tool, const CommandHelp& command) {
    std::string out = "usage: " + std::string(tool) + " " + std::string(command.name);
    if (!command.synopsis.empty()) out += " " + Indented(command.synopsis, out.size() + 1);
    return out + "\n";
}

// The help of one command: its usage line, summary, details and options.
inline std::string CommandHelpText(std::string_view tool, const CommandHelp& command) {
    std::string out = UsageLine(tool, command);
    out += "\n" + std::string(command.summary) + "\n";
    if (!command.details.empty()) out += "\n" + std::string(command.details);
    if (!command.options.empty()) {
        size_t width = 0;
        for (const OptionHelp& o : command.options) {
            width = std::max(width, o.name.size() + (o.value.empty() ? 0 : o.value.size() + 1));
        }
        out += "\noptions:\n";
        for (const OptionHelp& o : command.options) {
            std::string head(o.name);
            if (!o.value.empty()) head += " " + std::string(o.value);
            head.resize(width, ' ');
            out += "  " + head + "  " + std::string(o.text) + "\n";
        }
    }
    return out;
}

// The help of the whole tool: one usage line, every command's usage and summary, how to get a
// command's own help, and the exit status.
inline std::string ToolHelpText(const ToolHelp& help) {
    std::string out = "usage: " + std::string(help.tool) + " <command> [arguments]\n\n";
    out += std::string(help.about) + "\n\ncommands:\n";
    for (const CommandHelp& c : help.commands) {
        out += "  " + std::string(c.name);
        if (!c.synopsis.empty()) out += " " + Indented(c.synopsis, c.name.size() + 3);
        out += "\n      " + std::string(c.summary) + "\n";
    }
    out += "\n'" + std::string(help.tool) + " <command> --help' shows a command's options.\n";
    out += std::string(help.exit_status) + "\n";
    return out;
}

// The command of that name (for a name with a sub-command, its first word); null for none.
inline const CommandHelp* FindCommand(const ToolHelp& help, std::string_view name) {
    for (const CommandHelp& c : help.commands) {
        const std::string_view first = c.name.substr(0, c.name.find(' '));
        if (first == name) return &c;
    }
    return nullptr;
}

// The first words of the commands, each once, in table order.
inline std::vector<std::string_view> CommandNames(const ToolHelp& help) {
    std::vector<std::string_view> names;
    for (const CommandHelp& c : help.commands) {
        const std::string_view first = c.name.substr(0, c.name.find(' '));
        if (std::find(names.begin(), names.end(), first) == names.end()) names.push_back(first);
    }
    return names;
}

inline bool IsHelpWord(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

}  // namespace md::cli
