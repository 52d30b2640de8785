// mdpatch: command-line look into the engine's module types and patches.
//
//   mdpatch types [--reference DIR]      the registered module types, or their reference pages
//   mdpatch new --instrument|--effect NAME [-o FILE]  a small patch text to start from
//   mdpatch dump FILE [-o OUT.txt]       a patch (archive or plug-in library) as patch text
//   mdpatch build FILE.txt -o FILE.dat   patch text compiled into an archive
//   mdpatch check FILE                   what in a patch won't play as meant (exit 1 if any)
//   mdpatch panel FILE -o OUT.png        the patch's panel painted as the editor shows it
//   mdpatch pack FILE.dat PLUGIN -o OUT  a copy of the plug-in library carrying the patch
//
// Every command answers --help. Exit status: 0 on success, 1 for bad input, 2 for a wrong
// command line (a missing, unknown or mistyped command or option).

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/catalogue.h"
#include "tools/cli_help.h"
#include "tools/mdpatch/commands.h"

namespace {

namespace cli = md::cli;

constexpr cli::OptionHelp kTypesOptions[] = {
    {"--reference", "DIR",
     "write the module reference (one Markdown page per type, README.md by category) into DIR"},
};
constexpr cli::OptionHelp kNewOptions[] = {
    {"--instrument", "NAME", "a voice played from MIDI notes, with a panel knob"},
    {"--effect", "NAME", "a stereo effect on the host's audio, with a panel knob"},
    {"-o", "FILE", "write the text to FILE instead of standard output"},
};
constexpr cli::OptionHelp kDumpOptions[] = {
    {"-o", "OUT.txt", "write the text to OUT.txt, the embedded files and skin images beside it"},
};
constexpr cli::OptionHelp kBuildOptions[] = {
    {"-o", "FILE.dat", "the archive to write"},
};
constexpr cli::OptionHelp kPanelOptions[] = {
    {"-o", "OUT.png", "the image to write"},
    {"--size", "WxH", "paint at this size (default: the patch's panel size)"},
};
constexpr cli::OptionHelp kPackOptions[] = {
    {"-o", "OUT", "the plug-in library to write"},
};

constexpr cli::CommandHelp kHelps[] = {
    {"types", "[--reference DIR]", "list the registered module types, one tab-separated line each",
     "Fields: id, legacy number, name and group string numbers, flags, document class, unit\n"
     "class ('-' for none), number of plug descriptors.\n",
     kTypesOptions},
    {"new", "--instrument NAME | --effect NAME [-o FILE]",
     "write a small commented patch text that builds and plays, to edit from", "", kNewOptions},
    {"dump", "FILE [-o OUT.txt]",
     "print the patch of an archive or a plug-in library as patch text", "", kDumpOptions},
    {"build", "FILE.txt -o FILE.dat", "compile patch text into a patch archive",
     "Files the text names are read relative to the text's folder.\n", kBuildOptions},
    {"check",
     "FILE",
     "list what in a patch won't play as meant (exit status 1 if anything)",
     "FILE is an archive or a plug-in library carrying a patch; one 'where: problem' line\n"
     "each on standard output.\n",
     {}},
    {"panel", "FILE -o OUT.png [--size WxH]",
     "paint the patch's panel as the plug-in's editor shows it (no display needed)", "",
     kPanelOptions},
    {"pack", "FILE.dat PLUGIN -o OUT",
     "copy a plug-in library with the patch embedded: a finished instrument or effect", "",
     kPackOptions},
};

// The command each help entry describes, in the same order.
constexpr int (*kRuns[])(mdpatch::Args) = {
    &mdpatch::RunTypes, &mdpatch::RunNew,   &mdpatch::RunDump, &mdpatch::RunBuild,
    &mdpatch::RunCheck, &mdpatch::RunPanel, &mdpatch::RunPack};
static_assert(std::size(kRuns) == std::size(kHelps));

constexpr cli::ToolHelp kTool{
    "mdpatch", "Looks into the module types and builds, checks, paints and packs patches.", kHelps,
    "Exit status: 0 on success, 1 for bad input, 2 for a wrong command line."};

int CommandLineError(std::string_view where, const std::string& problem) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(where.size()), where.data(),
                 problem.c_str());
    return 2;
}

// An option the command doesn't take, before the command sees it: say what it takes.
int CheckOptions(const cli::CommandHelp& command, mdpatch::Args args) {
    std::vector<std::string_view> names;
    for (const cli::OptionHelp& o : command.options) names.push_back(o.name);
    const std::string where = "mdpatch " + std::string(command.name);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg.size() < 2 || arg.front() != '-') continue;
        const cli::OptionHelp* known = nullptr;
        for (const cli::OptionHelp& o : command.options) {
            if (o.name == arg) known = &o;
        }
        if (known == nullptr) {
            const std::string expected =
                names.empty() ? std::string("it takes no options") : cli::WhatWasMeant(arg, names);
            return CommandLineError(where, "unknown option '" + std::string(arg) + "'; " +
                                               expected + " (see mdpatch " +
                                               std::string(command.name) + " --help)");
        }
        if (!known->value.empty()) ++i;  // its value, whatever it looks like
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    if (words.empty()) {
        std::fputs(cli::ToolHelpText(kTool).c_str(), stderr);
        return 2;
    }
    if (cli::IsHelpWord(words[0]) || words[0] == "help") {
        if (words.size() > 1 && words[0] == "help") {
            if (const cli::CommandHelp* c = cli::FindCommand(kTool, words[1])) {
                std::fputs(cli::CommandHelpText(kTool.tool, *c).c_str(), stdout);
                return 0;
            }
            return CommandLineError("mdpatch",
                                    "no command '" + std::string(words[1]) + "'; " +
                                        cli::WhatWasMeant(words[1], cli::CommandNames(kTool)));
        }
        std::fputs(cli::ToolHelpText(kTool).c_str(), stdout);
        return 0;
    }
    for (size_t n = 0; n < std::size(kHelps); ++n) {
        const cli::CommandHelp& help = kHelps[n];
        if (help.name != words[0]) continue;
        const mdpatch::Args args(argv + 2, static_cast<size_t>(argc - 2));
        for (const char* arg : args) {
            if (cli::IsHelpWord(arg)) {
                std::fputs(cli::CommandHelpText(kTool.tool, help).c_str(), stdout);
                return 0;
            }
        }
        if (const int status = CheckOptions(help, args); status != 0) return status;
        md::InstallPluginCatalogue();
        return kRuns[n](args);
    }
    return CommandLineError("mdpatch", "unknown command '" + std::string(words[0]) + "'; " +
                                           cli::WhatWasMeant(words[0], cli::CommandNames(kTool)) +
                                           " (see mdpatch --help)");
}
