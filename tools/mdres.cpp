// mdres: lists, adds, extracts and strips the resources appended to a plug-in library file.
//
//   mdres list  FILE
//   mdres add   FILE TYPE ID DATAFILE   adds or replaces that resource, keeping the others
//   mdres get   FILE TYPE ID OUTFILE
//   mdres strip FILE
//
// Every command answers --help. Exit status: 0 on success, 1 when the operation fails, 2 for a
// wrong command line (a missing, unknown or mistyped command, a wrong number of arguments).
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/resources.h"
#include "tools/cli_help.h"

namespace {

namespace platform = md::platform;

// Exit statuses: main returns kUsage for every command-line problem, and the commands return
// kFailed through Fail when the operation itself goes wrong.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

namespace cli = md::cli;

// Help notes shared by add and get, the two commands that take TYPE and ID; the rule for ID here
// matches what ParseId accepts.
constexpr std::string_view kIdNote =
    "TYPE is case-sensitive text (the built-in patch is MD1 165); ID is a number, decimal or\n"
    "0x-prefixed hexadecimal, from 0 to 4294967295.\n";

// Order matters: main finds a command's position n by searching this array by name and uses the
// same n in kArgumentCounts, so reordering one array without the other gives commands the wrong
// argument count.
constexpr cli::CommandHelp kHelps[] = {
    {"list", "FILE", "list the resources appended to a library file: type, id and size", "", {}},
    {"add",
     "FILE TYPE ID DATAFILE",
     "add the resource, or replace it, keeping the others",
     kIdNote,
     {}},
    {"get", "FILE TYPE ID OUTFILE", "write a resource's bytes to OUTFILE", kIdNote, {}},
    {"strip", "FILE", "remove every appended resource", "", {}},
};

// Number of arguments after the command name, by command.
constexpr size_t kArgumentCounts[] = {1, 4, 4, 1};
// This checks only that the two arrays have the same length, not that their entries line up.
static_assert(std::size(kArgumentCounts) == std::size(kHelps));

constexpr cli::ToolHelp kTool{
    "mdres", "Lists, adds, extracts and strips the resources appended to a plug-in library file.",
    kHelps, "Exit status: 0 on success, 1 when the operation fails, 2 for a wrong command line."};

// Prints the problem, then the command's usage line when the command is known, or a pointer to
// --help when it isn't. It always returns 2, so callers can return its result directly.
int UsageError(const std::string& problem, const cli::CommandHelp* command) {
    std::fprintf(stderr, "mdres: %s\n", problem.c_str());
    std::fputs(
        command != nullptr ? cli::UsageLine(kTool.tool, *command).c_str() : "see mdres --help\n",
        stderr);
    return kUsage;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "mdres: %s\n", message.c_str());
    return kFailed;
}

// Accepts decimal, or hexadecimal after 0x or 0X. from_chars into an unsigned type rejects a sign,
// leading blanks and values above 4294967295. For example, "0x1F" gives 31, while "4294967296",
// "-1" and "12ab" give nullopt.
std::optional<uint32_t> ParseId(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The empty check catches a bare "0x", which is empty once its prefix is removed; any
    // characters after the number also reject it.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string Describe(std::string_view type, uint32_t id) {
    return std::string(type) + " " + std::to_string(id);
}

// The open check runs before ListResources, so an unreadable file ends with status 1. A readable
// file with no resources prints "no resources" and succeeds.
int List(const std::string& file) {
    if (!platform::FileReader::Open(file).IsOpen()) return Fail("cannot read " + file);
    const auto resources = platform::ListResources(file);
    if (resources.empty()) {
        std::printf("%s: no resources\n", file.c_str());
        return 0;
    }
    for (const auto& r : resources) {
        std::printf("%s\t%u\t%zu bytes\n", r.type.c_str(), static_cast<unsigned>(r.id),
                    r.data.size());
    }
    return 0;
}

// Reads every existing resource, swaps in the new data for the first one with the same type and id
// (it keeps its place in the list) or appends the new one, and then writes the whole set back. The
// type must be 1 to 65535 bytes long.
int Add(const std::string& file, const std::string& type, uint32_t id,
        const std::string& data_file) {
    if (type.empty()) return Fail("the resource type must not be empty");
    if (type.size() > 0xFFFF) return Fail("the resource type is longer than 65535 bytes");
    if (!platform::FileReader::Open(file).IsOpen()) return Fail("cannot read " + file);
    auto data = platform::ReadWholeFile(data_file);
    if (!data) return Fail("cannot read " + data_file);

    auto resources = platform::ListResources(file);
    bool replaced = false;
    for (auto& r : resources) {
        if (r.type == type && r.id == id) {
            r.data = std::move(*data);
            replaced = true;
            break;
        }
    }
    if (!replaced) resources.push_back({type, id, std::move(*data)});
    if (!platform::WriteResources(file, resources)) {
        return Fail("cannot write the resources to " + file);
    }
    // Prints, for example, "added MD1 7 to lib.dll" or "replaced MD1 7 in lib.dll", depending on
    // whether a match was found.
    std::printf("%s %s %s %s\n", replaced ? "replaced" : "added", Describe(type, id).c_str(),
                replaced ? "in" : "to", file.c_str());
    return 0;
}

// A resource that is absent is an operation failure (status 1), not a command-line error.
int Get(const std::string& file, const std::string& type, uint32_t id,
        const std::string& out_file) {
    if (!platform::FileReader::Open(file).IsOpen()) return Fail("cannot read " + file);
    const auto data = platform::LoadResource(file, type, id);
    if (!data) return Fail("no resource " + Describe(type, id) + " in " + file);
    if (!platform::WriteWholeFile(out_file, *data)) return Fail("cannot write " + out_file);
    return 0;
}

int Strip(const std::string& file) {
    if (!platform::FileReader::Open(file).IsOpen()) return Fail("cannot read " + file);
    if (!platform::StripResources(file)) return Fail("cannot write " + file);
    return 0;
}

}  // namespace

// Checks run in a fixed order: no arguments, help, an unknown command, a help word after the
// command, options, the argument count, and finally the ID. Only the first problem found is
// reported.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(cli::ToolHelpText(kTool).c_str(), stderr);
        return kUsage;
    }
    const std::string& command = args[0];
    if (cli::IsHelpWord(command) || command == "help") {
        if (args.size() > 1 && command == "help") {
            const cli::CommandHelp* c = cli::FindCommand(kTool, args[1]);
            if (c == nullptr) {
                return UsageError("no command '" + args[1] + "'; " +
                                      cli::WhatWasMeant(args[1], cli::CommandNames(kTool)),
                                  nullptr);
            }
            std::fputs(cli::CommandHelpText(kTool.tool, *c).c_str(), stdout);
            return 0;
        }
        std::fputs(cli::ToolHelpText(kTool).c_str(), stdout);
        return 0;
    }
    // n indexes both kHelps and kArgumentCounts.
    size_t n = 0;
    while (n < std::size(kHelps) && kHelps[n].name != command) ++n;
    if (n == std::size(kHelps)) {
        return UsageError("unknown command '" + command + "'; " +
                              cli::WhatWasMeant(command, cli::CommandNames(kTool)),
                          nullptr);
    }
    const cli::CommandHelp& help = kHelps[n];
    // A help word anywhere after the command wins over every later check, so "mdres add --help"
    // prints add's help even though its arguments are missing.
    for (size_t i = 1; i < args.size(); ++i) {
        if (cli::IsHelpWord(args[i])) {
            std::fputs(cli::CommandHelpText(kTool.tool, help).c_str(), stdout);
            return 0;
        }
    }
    // A lone "-" passes because it is one character long. Any longer argument that starts with '-'
    // is rejected, so an ID such as "-1" is reported as an unknown option rather than a bad ID.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i].size() > 1 && args[i].front() == '-') {
            return UsageError("unknown option '" + args[i] + "'; " + command + " takes no options",
                              &help);
        }
    }
    // For example, "mdres get lib.dll MD1" reports "get takes 4 arguments, not 2".
    if (args.size() - 1 != kArgumentCounts[n]) {
        return UsageError(command + " takes " + std::to_string(kArgumentCounts[n]) +
                              (kArgumentCounts[n] == 1 ? " argument" : " arguments") + ", not " +
                              std::to_string(args.size() - 1),
                          &help);
    }
    if (command == "list") return List(args[1]);
    if (command == "strip") return Strip(args[1]);
    // Only add and get reach this point, and for both the ID is the third argument. An unparsable
    // ID is a usage error (status 2).
    const auto id = ParseId(args[3]);
    if (!id) return UsageError("'" + args[3] + "' is not a resource id", &help);
    return command == "add" ? Add(args[1], args[2], *id, args[4])
                            : Get(args[1], args[2], *id, args[4]);
}
