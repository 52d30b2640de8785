// mdpatch check FILE: lists what in a patch (an archive, or a plug-in library carrying one)
// won't play as meant, one "where: problem" line each on stdout; exit status 1 when anything
// is listed, 0 and no output otherwise.
#include <cstdio>
#include <string>

#include "document/patch_document.h"
#include "platform/files.h"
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

    md::PatchCheckOptions options;
    options.data_folder = std::string(md::platform::FolderPart(file));
    const auto findings = md::CheckPatch(doc, options);
    for (const md::PatchFinding& f : findings) {
        std::printf("%s: %s\n", f.where.c_str(), f.problem.c_str());
    }
    std::fflush(stdout);
    return findings.empty() ? 0 : 1;
}

}  // namespace mdpatch
