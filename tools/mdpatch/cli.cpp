/*
 * Shared helpers for the mdpatch commands: command-line parsing, the one-line stderr report with
 * its exit status, and a diagnosis of why a whole-file read failed. LoadPatchFile takes a plain
 * archive or a library whose patch resource holds one, and loads it with no module folder set.
 * While loading, it diverts any message box into the reported problem. ModuleScratchFolder owns a
 * per-run temporary folder through a function-local static ScratchFolder, so the folder is made on
 * first call and emptied and removed at program exit.
 */
#include "tools/mdpatch/cli.h"

#include <cstdio>

#include "document/patch_document.h"
#include "document/scramble.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/resources.h"

namespace mdpatch {

// Single pass over the words. For example, {"a.txt", "-o", "b.dat"} gives inputs {"a.txt"} and out
// "b.dat". A bare "-" has size 1, so it counts as an input.
std::optional<CommandLine> ParseCommandLine(Args args) {
    CommandLine cl;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "-o") {
            // A second -o, or a -o with no word after it, rejects the whole line.
            if (cl.out || i + 1 == args.size()) return std::nullopt;
            cl.out = args[++i];
            if (cl.out->empty()) return std::nullopt;
        } else if (arg.size() > 1 && arg.front() == '-') {
            return std::nullopt;  // no other options
        } else {
            cl.inputs.emplace_back(arg);
        }
    }
    return cl;
}

int Fail(std::string_view command, const std::string& file, std::string_view problem, int line) {
    const std::string where = line > 0 ? file + ":" + std::to_string(line) : file;
    std::fprintf(stderr, "mdpatch %.*s: %s: %.*s\n", static_cast<int>(command.size()),
                 command.data(), where.c_str(), static_cast<int>(problem.size()), problem.data());
    return 1;
}

int Usage(std::string_view usage) {
    std::fprintf(stderr, "usage: mdpatch %.*s\n", static_cast<int>(usage.size()), usage.data());
    return 2;
}

// Probes in order, and the first test that fails names the cause. A file that opens and is within
// kMaxWholeFileSize falls through to "cannot read".
std::string_view ReadProblem(const std::string& path) {
    namespace platform = md::platform;
    if (!platform::FileExists(path)) return "no such file";
    if (platform::IsDirectory(path)) return "is a folder";
    const auto reader = platform::FileReader::Open(path);
    if (!reader.IsOpen()) return "cannot open";
    if (reader.size() > platform::kMaxWholeFileSize) return "too large";
    return "cannot read";
}

namespace {

// Copying is deleted so that only one object removes the folder. The destructor deletes the names
// FileNamesIn lists, then asks for the now-empty folder to be removed.
class ScratchFolder {
public:
    ScratchFolder() : path(md::platform::CreateTempFolder("mdpatch-modules-")) {}
    ~ScratchFolder() {
        namespace platform = md::platform;
        if (path.empty()) return;
        for (const std::string& name : platform::FileNamesIn(path)) {
            platform::RemoveFile(platform::JoinPath(path, name));
        }
        platform::RemoveEmptyFolder(path);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string path;
};

// The archive bytes: the library's patch resource, unscrambled, else the file itself.
std::optional<std::vector<uint8_t>> PatchBytes(const std::string& path) {
    namespace platform = md::platform;
    // The resource is tried first, so a library's embedded patch wins over its own bytes.
    if (auto resource = platform::LoadResource(path, platform::kPatchResourceType,
                                               platform::kPatchResourceId)) {
        md::UnscrambleBytes(*resource);
        return resource;
    }
    return platform::ReadWholeFile(path);
}

}  // namespace

const std::string& ModuleScratchFolder() {
    static const ScratchFolder folder;
    return folder.path;
}

bool LoadPatchFile(const std::string& file, md::PatchDocument& doc, std::string& problem) {
    namespace platform = md::platform;
    // No module folder: a library the patch carries is never registered here (that would run
    // its code).
    doc.set_module_folder({});
    const auto bytes = PatchBytes(file);
    if (!bytes) {
        problem = ReadProblem(file);
        return false;
    }
    // A message the load would show becomes the problem reported.
    std::string shown;
    // Only the first message is kept. Answering Ok lets the load carry on to its own result.
    auto previous = platform::SetMessageSink([&shown](const platform::Message& m) {
        if (shown.empty()) shown = m.text;
        return platform::MessageResult::Ok;
    });
    md::LoadOptions options;
    options.plugin_mode = false;
    const bool loaded = doc.LoadFromBytes(*bytes, options);
    // The previous sink is restored whether or not the load succeeded.
    platform::SetMessageSink(std::move(previous));
    if (loaded) return true;
    // The document's own error is preferred over any captured message.
    if (!doc.error().empty()) {
        problem = "not a patch archive (" + doc.error() + ")";
    } else {
        problem = shown.empty() ? "not a patch archive" : shown;
    }
    return false;
}

}  // namespace mdpatch
