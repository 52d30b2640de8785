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
};

// Every finding, in document order (the graph's build error last). Empty for a clean patch.
// Building the graph highlights the connections of a feedback path in `doc`.
std::vector<PatchFinding> CheckPatch(PatchDocument& doc, const PatchCheckOptions& options);

}  // namespace md
