// What the mdpatch commands share: argument parsing, the one-line error report, and why a file
// could not be read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mdpatch/commands.h"

namespace md {
class PatchDocument;
}

namespace mdpatch {

struct CommandLine {
    std::vector<std::string> inputs;
    std::optional<std::string> out;  // after -o
};

// The file arguments and an optional "-o OUT"; nullopt for any other option, a repeated or
// empty -o.
std::optional<CommandLine> ParseCommandLine(Args args);

// Prints "mdpatch <command>: <file>[:<line>]: <problem>" on stderr; returns exit status 1.
int Fail(std::string_view command, const std::string& file, std::string_view problem, int line = 0);

// Prints the command's usage line on stderr; returns exit status 2.
int Usage(std::string_view usage);

// Why ReadWholeFile(path) failed: "no such file", "is a folder", "cannot open", "too large"
// or "cannot read".
std::string_view ReadProblem(const std::string& path);

// A folder of this run's own, made on first use and removed with what it holds when mdpatch
// ends: `build` writes the module libraries its text names there so that the types they offer
// can be registered (see PatchDocument::set_module_folder). Empty when it can't be made.
const std::string& ModuleScratchFolder();

// Loads the patch of an archive, or of a plug-in library carrying one, into `doc` as the tools
// see it: embedded files kept, nothing written, and no code the patch carries run - its module
// libraries are not registered, so their modules keep the records the archive holds (type
// identifier, title, plug values, connections) on the stand-in type, and print and save back
// as stored. On failure answers false with `problem` set: why the file can't be read, the
// text the load would have shown (a newer version's "Load Cancelled. ..."), or why the bytes
// are not a patch.
bool LoadPatchFile(const std::string& file, md::PatchDocument& doc, std::string& problem);

}  // namespace mdpatch
