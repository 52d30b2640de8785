// mdhost: a command-line host for VST 2.x plug-ins, ours or anyone's: it shows what a plug-in
// reports, renders audio and MIDI through it offline, saves and restores its chunk, and
// drives it with random host behaviour to find crashes, hangs and bad output.
//
// Every command answers --help. Exit status: 0 on success, 1 for bad files, plug-ins or values
// and for a failed torture, 2 for a wrong command line (a missing, unknown or mistyped command
// or option, too few or too many arguments).

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli_help.h"
#include "tools/mdhost/args.h"
#include "tools/mdhost/commands.h"
#include "tools/mdhost/error.h"

namespace {

namespace cli = md::cli;

// Help rows only: they reach the user through render's entry in kHelps and the help text built
// from it.
constexpr cli::OptionHelp kRenderOptions[] = {
    {"-o", "OUT.wav", "the 32-bit float WAV file to write, with the plug-in's output channels"},
    {"--in", "IN.wav", "audio fed to the plug-in's inputs"},
    {"--midi", "IN.mid", "a standard MIDI file played to the plug-in"},
    {"--midi-out", "OUT.mid", "write the MIDI the plug-in sends as a standard MIDI file"},
    {"--seconds", "S", "the length (default: the input's, else the MIDI file's plus 2 s)"},
    {"--rate", "HZ", "sample rate (default 44100)"},
    {"--block", "N", "samples per process call"},
    {"--param", "INDEX=VALUE", "set a parameter (0 to 1) before rendering; may repeat"},
    {"--program", "P", "choose a program before rendering"},
    {"--chunk", "FILE", "load a chunk saved by 'chunk get' before rendering"},
    {"--automate", "INDEX=T0:V0,T1:V1,...",
     "move a parameter through values V at times T (seconds); may repeat"},
    {"--tempo", "BPM", "host tempo (default 120; not with a MIDI file that sets its own)"},
    {"--start-beat", "Q", "host position at sample 0, in quarter notes (default 0)"},
};
constexpr cli::OptionHelp kTortureOptions[] = {
    {"--seconds", "S", "how long to drive the plug-in (default 10)"},
    {"--seed", "N", "the seed of the random host behaviour"},
    {"--watchdog", "S", "a hang is no progress for S seconds (default 5)"},
    {"--valid-only", "", "keep to what the interface allows: no out-of-range values or offsets"},
};
constexpr cli::OptionHelp kEditOptions[] = {
    {"--click", "X,Y", "click at X,Y; may repeat"},
    {"--drag", "X,Y,DX,DY", "drag from X,Y by DX,DY with the left button; may repeat"},
    {"--wheel", "X,Y,N", "N wheel steps at X,Y (up when positive); may repeat"},
    {"--key", "K", "a key named as X names it (a, Return, Up); may repeat"},
    {"--seconds", "S", "idle this long after the actions (default 1)"},
    {"--shot", "OUT.png", "save a screenshot of the editor at the end"},
};

// One entry per command form. "chunk get" and "chunk set" are separate entries that share the word
// chunk, and HelpOf matches on that first word.
constexpr cli::CommandHelp kHelps[] = {
    {"info",
     "PLUGIN.so",
     "identity, channels, flags, category, capabilities, parameters and programs",
     "",
     {}},
    {"render",
     "PLUGIN.so -o OUT.wav [--in IN.wav] [--midi IN.mid] [--midi-out OUT.mid]\n"
     "[--seconds S] [--rate HZ] [--block N] [--param INDEX=VALUE ...] [--program P]\n"
     "[--chunk FILE] [--automate INDEX=T0:V0,T1:V1,... ...] [--tempo BPM] [--start-beat Q]",
     "offline render to a 32-bit float WAV with the plug-in's output channels",
     "The length is --seconds, else the input's, else the MIDI file's plus 2 s.\n"
     "Host time plays from the start in 4/4 at --tempo, its position at sample 0\n"
     "--start-beat quarter notes (2.5 starts in the middle of the first bar's third beat).\n"
     "--automate INDEX=T0:V0,T1:V1,... moves a parameter through values V (0 to 1) at\n"
     "times T (seconds, increasing): linear between points, the first value before them,\n"
     "the last after; the value at each block's start is sent when it changed.\n",
     kRenderOptions},
    {"chunk get", "PLUGIN.so FILE", "save the plug-in's chunk", "", {}},
    {"chunk set", "PLUGIN.so FILE", "load a chunk into the plug-in and read it back", "", {}},
    {"torture", "PLUGIN.so [--seconds S] [--seed N] [--watchdog S] [--valid-only]",
     "random host behaviour in a child process",
     "Fails on a crash, a hang (no progress for --watchdog seconds) or an output sample that\n"
     "is not finite or beyond +-1000.\n",
     kTortureOptions},
    {"edit",
     "PLUGIN.so [--click X,Y] [--drag X,Y,DX,DY] [--wheel X,Y,N] [--key K] ...\n"
     "[--seconds S] [--shot OUT.png]",
     "open the plug-in's editor in a window of ours and act on it as a user",
     "Idle calls every 20 ms; the actions run in the order given. Prints what the plug-in\n"
     "tells the host (automate, begin and end edit). Needs a display (DISPLAY).\n",
     kEditOptions},
};

// The exit codes listed here are the ones main returns: 2 for UsageError, 1 for any other
// std::exception.
constexpr cli::ToolHelp kTool{
    "mdhost", "A command-line host for VST 2.x plug-ins, ours or anyone's.", kHelps,
    "Errors are one line on stderr. Exit status: 0 on success, 1 for bad files, plug-ins or\n"
    "values and for a failed torture, 2 for a wrong command line."};

// Maps a command word to its runner, which receives the arguments that follow the word.
struct Command {
    std::string_view name;
    int (*run)(mdhost::CommandArgs args);
};

// chunk has a single runner for both actions; main checks the action word before calling it.
constexpr Command kCommands[] = {
    {"info", &mdhost::RunInfo},       {"render", &mdhost::RunRender}, {"chunk", &mdhost::RunChunk},
    {"torture", &mdhost::RunTorture}, {"edit", &mdhost::RunEdit},
};

// The help of `command`'s entries ("chunk" has two), or of the tool when none matches.
std::string HelpOf(std::string_view command) {
    std::string out;
    for (const cli::CommandHelp& c : kHelps) {
        // Compares only the part of the name before the first space, so "chunk" matches both chunk
        // entries; a name with no space is compared whole, because find returns npos.
        if (c.name.substr(0, c.name.find(' ')) != command) continue;
        if (!out.empty()) out += "\n";
        out += cli::CommandHelpText(kTool.tool, c);
    }
    return out.empty() ? cli::ToolHelpText(kTool) : out;
}

// Flushes stdout first, so anything already printed comes before the error line when both go to
// the same place.
int Report(const std::exception& e, int status) {
    std::fflush(stdout);
    std::fprintf(stderr, "mdhost: %s\n", e.what());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Our plug-in prints its messages on stderr here, as a command line wants, instead of
    // showing them in windows (a user's own setting wins). Set before any plug-in is loaded.
    ::setenv("MD_VST_MESSAGES", "stderr", 0);
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // Help as the first word prints help without checking anything else. "help X" gives X's help,
    // or the tool's when X is not a command; a help word followed by more arguments prints the
    // tool's help.
    if (!args.empty() && (cli::IsHelpWord(args[0]) || args[0] == "help")) {
        std::fputs(
            (args.size() > 1 && args[0] == "help" ? HelpOf(args[1]) : cli::ToolHelpText(kTool))
                .c_str(),
            stdout);
        return 0;
    }
    // Declared outside the try so the UsageError handler can name the command in its hint; it
    // stays empty when no command was given.
    std::string_view command;
    try {
        if (args.empty()) throw mdhost::UsageError("no command (see mdhost --help)");
        command = args[0];
        const Command* found = nullptr;
        for (const Command& c : kCommands) {
            // kCommands names are all different, so at most one entry matches.
            if (c.name == command) found = &c;
        }
        if (found == nullptr) {
            throw mdhost::UsageError("unknown command '" + std::string(command) + "'; " +
                                     cli::WhatWasMeant(command, cli::CommandNames(kTool)) +
                                     " (see mdhost --help)");
        }
        // A help word anywhere after the command wins over running it, even in an option's value
        // slot.
        for (const std::string_view arg : args) {
            if (cli::IsHelpWord(arg)) {
                std::fputs(HelpOf(command).c_str(), stdout);
                return 0;
            }
        }
        // Only a wrong action word is caught here; a bare "chunk" with no action is passed on to
        // RunChunk.
        if (command == "chunk" && args.size() > 1 && args[1] != "get" && args[1] != "set") {
            constexpr std::string_view kActions[] = {"get", "set"};
            throw mdhost::UsageError("chunk wants get or set, not '" + std::string(args[1]) +
                                     "'; " + cli::WhatWasMeant(args[1], kActions));
        }
        // subspan(1) drops the command word, so for chunk the action word is the runner's first
        // argument.
        return found->run(mdhost::CommandArgs(args).subspan(1));
    } catch (const mdhost::UsageError& e) {
        const std::string message = e.what();
        // Messages that already point to help are reported as they are; others get a pointer to
        // this command's help, such as "see mdhost render --help". Both exit with status 2.
        if (message.find("--help") != std::string::npos) return Report(e, 2);
        return Report(
            mdhost::UsageError(message + " (see mdhost " + std::string(command) + " --help)"), 2);
    } catch (const std::exception& e) {
        // Every other std::exception, whether from a file, the plug-in or a bad value, exits with
        // status 1.
        return Report(e, 1);
    }
}
