// A copy of the plug-in library in a folder of its own with a patch beside it (NAME.so and
// NAME.dat), as a patch designer ships one.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/patch_document.h"
#include "platform/fixtures/temp_folder.h"
#include "tools/patch_text/patch_text.h"

namespace md::test {

// The archive of a patch given as text; empty when the text does not build.
inline std::vector<uint8_t> ArchiveOf(std::string_view text) {
    ApplicationFiles files;
    PatchDocument doc(files);
    patch_text::Error e;
    const auto no_files = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
        return std::nullopt;
    };
    if (!patch_text::BuildText(text, doc, no_files, &e)) return {};
    return doc.Save();
}

struct InstalledPlugin {
    TempFolder folder;
    std::string path;

    // Without a patch text the library has no patch to find.
    explicit InstalledPlugin(std::string_view name, std::string_view patch_text = {})
        : path(folder / (std::string(name) + ".so")) {
        std::filesystem::copy_file(MD_VST_PATH, path);
        if (patch_text.empty()) return;
        const std::vector<uint8_t> bytes = ArchiveOf(patch_text);
        std::ofstream(folder / (std::string(name) + ".dat"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
};

}  // namespace md::test
