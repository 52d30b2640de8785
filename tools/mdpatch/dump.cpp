// mdpatch dump FILE [-o OUT.txt]: prints the patch of an archive, or of a plug-in library
// carrying one, as patch text. With -o the text goes to OUT.txt and the embedded files and
// skin bitmaps it names are written beside it, so that `mdpatch build OUT.txt` rebuilds the
// patch. No code the patch carries runs: modules of the types its module libraries offer
// print as the archive stores them (type identifier, title, places), their connections as
// notes.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/patch_document.h"
#include "platform/files.h"
#include "tools/mdpatch/cli.h"
#include "tools/patch_text/patch_text.h"

namespace mdpatch {

namespace {

namespace platform = md::platform;

int Usage() {
    return mdpatch::Usage("dump FILE [-o OUT.txt]");
}

int Fail(const std::string& file, std::string_view problem) {
    return mdpatch::Fail("dump", file, problem);
}

bool CarriesModuleLibraries(const md::PatchDocument& doc) {
    for (const md::EmbeddedFile& f : doc.files()) {
        const std::string_view extension = platform::ExtensionOf(platform::FileNamePart(f.name));
        if (extension == "mdm" || extension == "mdp") return true;
    }
    return false;
}

constexpr std::string_view kLibrariesNote =
    "# The module libraries this patch carries were not loaded (dump runs no code a patch\n"
    "# carries): modules of their types show as the patch stores them, their connections as\n"
    "# notes.\n";

bool WriteText(const std::string& path, const std::string& text) {
    const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
    return platform::WriteWholeFile(path, std::span<const uint8_t>(begin, text.size()));
}

}  // namespace

int RunDump(Args args) {
    const std::optional<CommandLine> cl = ParseCommandLine(args);
    if (!cl || cl->inputs.size() != 1) return Usage();
    const std::optional<std::string>& out = cl->out;
    const std::string& file = cl->inputs[0];

    md::ApplicationFiles app;
    md::PatchDocument doc(app);
    std::string problem;
    if (!LoadPatchFile(file, doc, problem)) return Fail(file, problem);

    std::vector<md::patch_text::OutputFile> files;
    std::string text = md::patch_text::Print(doc, out ? &files : nullptr);
    if (CarriesModuleLibraries(doc)) text.insert(0, kLibrariesNote);
    if (!out) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : Fail("stdout", "cannot write");
    }
    const std::string folder(platform::FolderPart(*out));
    if ((!folder.empty() && !platform::CreateFolder(folder)) || !WriteText(*out, text)) {
        return Fail(*out, "cannot write");
    }
    for (const auto& f : files) {
        const std::string path = platform::JoinPath(folder, platform::NativePath(f.path));
        const std::string parent(platform::FolderPart(path));
        if ((!parent.empty() && !platform::CreateFolder(parent)) ||
            !platform::WriteWholeFile(path, f.data)) {
            return Fail(path, "cannot write");
        }
    }
    return 0;
}

}  // namespace mdpatch
