// The patch linter behind `mdpatch check`: what in a patch will not play as its designer
// meant, found without running it.
//
// Reported: modules that can't run (a type not known to this runtime, an external module whose
// library is missing or doesn't load, a type whose unit is not written yet, plugs that don't
// fit the unit), data files (media, plug-in libraries) the
// patch names that are neither embedded nor found, connections that break the connection
// rules or miss an end, and the build errors of the whole graph (feedback paths, note
// sources). Setup code: touches the file system.
#pragma once

#include <string>
#include <vector>

namespace md {

class PatchDocument;

struct PatchFinding {
    std::string where;    // "Root/Synth/Osc (Oscillator)": container path, title and type
    std::string problem;  // one line
};

struct PatchCheckOptions {
    // Where names that are not absolute are looked for, besides the embedded files (the
    // patch's folder; empty for the current one).
    std::string data_folder;
    // The folder of the plug-in library that carries the patch (empty: none), and the user's
    // search folders: where a name not found as written is looked for by its file name.
    std::string plugin_folder;
    std::vector<std::string> search_folders;
};

// How one file name the patch uses was resolved.
struct DataFileUse {
    std::string where;     // as in PatchFinding
    std::string name;      // as the patch gives it
    std::string named_by;  // "\"File Name\"", "the hosted plug-in"
    std::string how;       // DataFileOriginText, or "library search" for a hosted plug-in
    std::string found;     // the disk path or the embedded file's stored name; empty if none
};

// Every finding, in document order (the graph's build error last). Empty for a clean patch.
// Building the graph highlights the connections of a feedback path in `doc`. `files`, when
// given, receives how each file name the patch uses resolved, in document order.
std::vector<PatchFinding> CheckPatch(PatchDocument& doc, const PatchCheckOptions& options,
                                     std::vector<DataFileUse>* files = nullptr);

}  // namespace md
