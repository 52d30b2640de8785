// mdhost: a command-line host for VST 2.x plug-ins, ours or anyone's: it shows what a plug-in
// reports, renders audio and MIDI through it offline, saves and restores its chunk, and
// drives it with random host behaviour to find crashes, hangs and bad output.
//
// Exit status: 0 on success, 1 for bad arguments, files or plug-ins, and for a failed torture.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mdhost/commands.h"
#include "tools/mdhost/error.h"

namespace {

struct Command {
    std::string_view name;
    int (*run)(mdhost::CommandArgs args);
};

constexpr Command kCommands[] = {
    {"info", &mdhost::RunInfo},
    {"render", &mdhost::RunRender},
    {"chunk", &mdhost::RunChunk},
    {"torture", &mdhost::RunTorture},
    {"edit", &mdhost::RunEdit},
};

constexpr const char* kUsage =
    "usage: mdhost <command> PLUGIN.so [arguments]\n"
    "\n"
    "  info PLUGIN.so\n"
    "      identity, channels, flags, category, capabilities, parameters and programs\n"
    "  render PLUGIN.so -o OUT.wav [--in IN.wav] [--midi IN.mid] [--midi-out OUT.mid]\n"
    "         [--seconds S] [--rate HZ] [--block N] [--param INDEX=VALUE ...]\n"
    "         [--program P] [--chunk FILE] [--automate INDEX=T0:V0,T1:V1,... ...]\n"
    "         [--tempo BPM] [--start-beat Q]\n"
    "      offline render to a 32-bit float WAV with the plug-in's output channels; the\n"
    "      length is --seconds, else the input's, else the MIDI file's plus 2 s.\n"
    "      Host time plays from the start in 4/4 at --tempo (default 120; not with a MIDI\n"
    "      file that sets its own tempo), its position at sample 0 --start-beat quarter\n"
    "      notes (default 0; 2.5 starts in the middle of the first bar's third beat)\n"
    "      --automate moves a parameter through values V (0 to 1) at times T (seconds,\n"
    "      increasing): linear between points, the first value before them, the last\n"
    "      after; the value at each block's start is sent when it changed\n"
    "  chunk get PLUGIN.so FILE      save the plug-in's chunk\n"
    "  chunk set PLUGIN.so FILE      load a chunk into the plug-in and read it back\n"
    "  torture PLUGIN.so [--seconds S] [--seed N] [--watchdog S] [--valid-only]\n"
    "      random host behaviour for S seconds (default 10) in a child process; fails on a\n"
    "      crash, a hang (no progress for --watchdog seconds, default 5) or an output sample\n"
    "      that is not finite or beyond +-1000. --valid-only keeps to what the interface\n"
    "      allows: no out-of-range values or event offsets, no damaged chunks\n"
    "  edit PLUGIN.so [--click X,Y] [--drag X,Y,DX,DY] [--wheel X,Y,N] [--key K] ...\n"
    "       [--seconds S] [--shot OUT.png]\n"
    "      opens the plug-in's editor in a window of ours with idle calls every 20 ms, acts\n"
    "      on it as a user (in the order given: a click, a drag by DX,DY with the left\n"
    "      button, N wheel steps (up when positive), a key named as X names it: a, Return,\n"
    "      Up), prints what the plug-in tells the host (automate, begin and end edit), idles\n"
    "      S seconds more (default 1) and saves a screenshot; needs a display (DISPLAY)\n"
    "\n"
    "Errors are reported as one line on stderr with exit status 1.\n";

}  // namespace

int main(int argc, char** argv) {
    // Our plug-in prints its messages on stderr here, as a command line wants, instead of
    // showing them in windows (a user's own setting wins). Set before any plug-in is loaded.
    ::setenv("MD_VST_MESSAGES", "stderr", 0);
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    try {
        if (args.empty()) throw mdhost::HostError("no command (see mdhost --help)");
        for (const Command& c : kCommands) {
            if (c.name == args[0]) return c.run(mdhost::CommandArgs(args).subspan(1));
        }
        throw mdhost::HostError("unknown command '" + std::string(args[0]) +
                                "' (see mdhost --help)");
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "mdhost: %s\n", e.what());
        return 1;
    }
}
