// The patch linter behind `mdpatch check`: what in a patch will not play as its designer
// meant, found without running it.
//
// Reported: modules that can't run (a type not known to this runtime, an external module whose
// library is missing or doesn't load, a type whose unit is not written yet, plugs that don't
// fit the unit), data files (media, plug-in libraries) the
// patch names that are neither embedded nor found, connections that break the connection
// rules or miss an end, and the build errors of the whole graph (feedback paths, note
// sources). Setup code: touches the file system.
//
// Listed apart: every library the patch would load (ListPatchLibraries). Nothing here runs
// code a patch carries: its module libraries are not registered, so modules of types they
// would offer are not checked.
#pragma once

#include <string>
#include <vector>

#include "document/library_consent.h"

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
    // search folders: where a name not found as written is looked for by its file name. The
    // plug-in's folder is the user's, so libraries found there load without a question.
    std::string plugin_folder;
    std::vector<std::string> search_folders;
    // Where the plug-in carrying the patch keeps what the patch carries: the libraries found
    // there are the patch's. Empty: not looked at.
    std::string library_data_folder;
};

// How one file name the patch uses was resolved.
struct DataFileUse {
    std::string where;     // as in PatchFinding
    std::string name;      // as the patch gives it
    std::string named_by;  // "\"File Name\"", "the hosted plug-in"
    std::string how;       // DataFileOriginText, or "library search" for a hosted plug-in
    std::string found;     // the disk path or the embedded file's stored name; empty if none
};

// A library the patch would load, found without loading it: a module library the patch
// embeds or that lies in the data folder, or the library a hosted plug-in module names.
struct PatchLibrary {
    std::string file_name;
    LibraryKind kind = LibraryKind::kModule;
    std::string where;          // "embedded in the patch", "in the data folder FOLDER", ...
    std::string named_by;       // the hosted plug-in module naming it; empty for module libraries
    std::string sha256;         // empty when the file can't be read
    bool needs_consent = true;  // the patch's, not the user's
    bool allowed = false;       // allowed now (settings file or environment)

    // Loads in the plug-in without a question.
    bool loads() const { return !sha256.empty() && (!needs_consent || allowed); }
    // One line: name, kind, place, hash and whether it loads (and how to allow it).
    std::string Line() const;
};

// Every finding, in document order (the graph's build error last). Empty for a clean patch.
// Building the graph highlights the connections of a feedback path in `doc`. `files`, when
// given, receives how each file name the patch uses resolved, in document order.
std::vector<PatchFinding> CheckPatch(PatchDocument& doc, const PatchCheckOptions& options,
                                     std::vector<DataFileUse>* files = nullptr);

// Every library the patch would load: the module libraries (embedded, then those in the data
// folder, by name), then the hosted plug-in libraries in document order. A hosted library
// found nowhere is left out (CheckPatch names it).
std::vector<PatchLibrary> ListPatchLibraries(const PatchDocument& doc,
                                             const PatchCheckOptions& options);

}  // namespace md
