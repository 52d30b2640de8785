// The tools' command lines as a user meets them: every tool and every one of its commands
// answers --help in one form, and a mistyped command or option is named with what was meant,
// exit status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fixtures/temp_folder.h"
#include "tools/mdhost_support.h"

namespace mdhost {
namespace {

using namespace mdhost::test;

// A tool counts as built when its binary at ToolPath exists and is executable; tests skip tools
// that are missing.
bool Built(const std::string& tool) {
    return access(ToolPath(tool).c_str(), X_OK) == 0;
}

// The commands a tool's help lists: the first word of each line indented by two blanks
// (with its sub-command for "chunk get").
std::vector<std::vector<std::string>> ListedCommands(const std::string& help) {
    std::vector<std::vector<std::string>> commands;
    bool in_commands = false;
    for (const std::string& line : Lines(help)) {
        // The section starts at the "commands:" line and ends at the first empty line.
        if (line == "commands:") {
            in_commands = true;
        } else if (line.empty()) {
            in_commands = false;
        } else if (in_commands && line.rfind("  ", 0) == 0 && line.rfind("   ", 0) != 0) {
            std::vector<std::string> words;
            std::istringstream in(line);
            // Reads at most two words from the line.
            for (std::string w; in >> w && words.size() < 2;) words.push_back(w);
            // The second word is kept only as a "get" or "set" sub-command, so "  chunk get ..."
            // gives {"chunk", "get"} while "  render PLUGIN" gives {"render"}.
            if (words.size() == 2 && (words[1] != "get" && words[1] != "set")) words.pop_back();
            commands.push_back(words);
        }
    }
    return commands;
}

TEST(ToolHelp, EveryToolAndEveryCommandAnswersHelpInOneForm) {
    for (const std::string tool : {"mdpatch", "mdhost", "mdres"}) {
        SCOPED_TRACE(tool);
        if (!Built(tool)) {
            std::printf("%s is not built here\n", tool.c_str());
            continue;
        }
        const RunResult help = RunTool(tool, {"--help"});
        EXPECT_EQ(help.status, 0);
        // The top-level help must begin with the shared usage line and mention the exit status
        // convention.
        EXPECT_EQ(help.out.rfind("usage: " + tool + " <command> [arguments]\n", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("Exit status: 0 on success"), std::string::npos) << help.out;
        const auto commands = ListedCommands(help.out);
        // Fewer than four commands likely means the parser missed the "commands:" section.
        EXPECT_GE(commands.size(), 4u) << help.out;
        for (const auto& words : commands) {
            std::vector<std::string> args = words;
            args.push_back("--help");
            SCOPED_TRACE(::testing::PrintToString(args));
            const RunResult r = RunTool(tool, args);
            EXPECT_EQ(r.status, 0) << r.err;
            // Each command's help must go to stdout, start with "usage: TOOL COMMAND", exit 0 and
            // leave stderr empty.
            EXPECT_EQ(r.out.rfind("usage: " + tool + " " + words[0], 0), 0u) << r.out;
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
    }
}

TEST(ToolHelp, MistypedCommandsAndOptionsSayWhatWasMeant) {
    md::test::TempFolder temp;
    // The path only gives the arguments a plausible file name; every case expects failure during
    // argument checking.
    const std::string text = temp / "p.txt";
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {"mdpatch", {}, "usage: mdpatch <command>"},
        {"mdpatch",
         {"bulid", text, "-o", "x.dat"},
         "unknown command 'bulid'; did you mean 'build'?"},
        {"mdpatch", {"frobnicate"}, "expected one of: types, new, dump, build, check, panel, pack"},
        {"mdpatch", {"panel", "x.dat", "-o", "x.png", "--szie", "10x10"}, "did you mean '--size'?"},
        {"mdpatch",
         {"build", text, "--out", "x.dat"},
         "unknown option '--out'; expected one of: -o"},
        {"mdpatch", {"check", "x.dat", "-o", "y"}, "unknown option '-o'; it takes no options"},
        {"mdpatch", {"new", "--instrumnet", "Synth"}, "did you mean '--instrument'?"},
        {"mdpatch", {"types", "--refernce", "docs"}, "did you mean '--reference'?"},
        {"mdpatch", {"help", "bild"}, "did you mean 'build'?"},
        {"mdpatch", {"build", text}, "usage: mdpatch build FILE.txt -o FILE.dat"},
        {"mdpatch", {"new"}, "usage: mdpatch new --instrument NAME | --effect NAME [-o FILE]"},
        {"mdpatch", {"new", "--instrument", "A", "--effect", "B"}, "usage: mdpatch new"},
        {"mdhost", {"rendr", "p.so"}, "unknown command 'rendr'; did you mean 'render'?"},
        {"mdhost", {"render", "p.so", "-o", "x.wav", "--secnds", "3"}, "did you mean '--seconds'?"},
        {"mdhost", {"torture", "p.so", "--valid"}, "did you mean '--valid-only'?"},
        {"mdhost", {"info", "p.so", "--all"}, "this command takes no options"},
        {"mdhost", {"chunk", "gte", "p.so", "c.bin"}, "did you mean 'get'?"},
        {"mdhost", {"render"}, "missing arguments (see mdhost render --help)"},
        {"mdres", {"lsit", "lib.so"}, "unknown command 'lsit'; did you mean 'list'?"},
        {"mdres", {"get", "lib.so"}, "get takes 4 arguments, not 1"},
        {"mdres", {"list", "--all", "lib.so"}, "unknown option '--all'; list takes no options"},
        {"mdres", {"help", "lsit"}, "did you mean 'list'?"},
        {"mdres", {"add", "lib.so", "MD1", "x", "data"}, "'x' is not a resource id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + ::testing::PrintToString(c.args));
        // Unbuilt tools are skipped without a message, unlike in the help test.
        if (!Built(c.tool)) continue;
        const RunResult r = RunTool(c.tool, c.args);
        // Every usage error must exit with 2, print its explanation on stderr and print nothing on
        // stdout.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

}  // namespace
}  // namespace mdhost
