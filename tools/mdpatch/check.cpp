// mdpatch check FILE: lists what in a patch (an archive, or a plug-in library carrying one)
// won't play as meant, one "where: problem" line each on stdout, then how each file name the
// patch uses was resolved (one "where: file ..." line each), then one line for every library
// the patch would load (module libraries it carries or finds, hosted plug-in libraries), with
// where it is, its SHA-256 and whether it loads. Runs none of them. Exit status 1 when a
// problem is listed or a library the patch carries is not allowed, 0 otherwise.
#include <cstdio>
#include <string>

#include "document/data_file.h"
#include "document/patch_document.h"
#include "platform/files.h"
#include "platform/module_path.h"
#include "tools/mdpatch/cli.h"
#include "tools/patch_check/patch_check.h"

namespace mdpatch {

int RunCheck(Args args) {
    const std::optional<CommandLine> cl = ParseCommandLine(args);
    if (!cl || cl->inputs.size() != 1 || cl->out) return Usage("check FILE");
    const std::string& file = cl->inputs[0];

    md::ApplicationFiles app;
    md::PatchDocument doc(app);
    std::string problem;
    if (!LoadPatchFile(file, doc, problem)) return Fail("check", file, problem);

    // The places the plug-in would look in: a library (or the ".dat" beside one) has its data
    // folder beside it, named like it.
    md::PatchCheckOptions options;
    options.data_folder = md::platform::DataFolderFor(file);
    options.library_data_folder = options.data_folder;
    options.plugin_folder = std::string(md::platform::FolderPart(file));
    if (options.plugin_folder.empty()) options.plugin_folder = "./";
    options.search_folders = md::UserSearchFolders();
    std::vector<md::DataFileUse> files;
    const auto findings = md::CheckPatch(doc, options, &files);
    for (const md::PatchFinding& f : findings) {
        std::printf("%s: %s\n", f.where.c_str(), f.problem.c_str());
    }
    for (const md::DataFileUse& f : files) {
        std::printf("%s: file \"%s\" (named by %s): %s%s%s\n", f.where.c_str(), f.name.c_str(),
                    f.named_by.c_str(), f.how.c_str(), f.found.empty() ? "" : ", ",
                    f.found.c_str());
    }
    bool refused = false;
    for (const md::PatchLibrary& library : md::ListPatchLibraries(doc, options)) {
        std::printf("%s\n", library.Line().c_str());
        refused = refused || !library.loads();
    }
    std::fflush(stdout);
    return findings.empty() && !refused ? 0 : 1;
}

}  // namespace mdpatch
