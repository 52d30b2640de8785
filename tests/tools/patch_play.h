// A patch text tried the way a designer tries one: compiled into an archive, shipped as
// NAME.dat beside a copy of the plug-in, checked with `mdpatch check` and rendered by mdhost
// (an instrument plays the bundled MIDI file, an effect the bundled stereo recording).
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/patch_document.h"
#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"
#include "tools/mdhost_support.h"
#include "tools/patch_text/patch_text.h"

namespace md::test {

struct PlayedPatch {
    std::string problem;  // why it did not build, check clean or render; empty when it did
    mdhost::test::Wav wav;

    // The largest RMS level of the output's channels.
    double Level() const {
        double level = 0;
        for (const auto& c : wav.channels) level = std::max(level, mdhost::test::Rms(c));
        return level;
    }
};

// Whether the text's header declares an instrument.
inline bool IsInstrument(std::string_view text) {
    for (const std::string& line : mdhost::test::Lines(std::string(text))) {
        if (line.rfind("vst_flags", 0) == 0 && line.find(" instrument") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Builds `text` (the files it names read relative to `folder`), checks and renders `seconds`
// of it.
inline PlayedPatch PlayPatch(std::string_view text, const std::string& folder, double seconds) {
    using namespace mdhost::test;
    PlayedPatch played;
    ApplicationFiles files;
    PatchDocument doc(files);
    patch_text::Error error;
    const patch_text::FileLoader beside = [&folder](const std::string& path) {
        return platform::ReadWholeFile(platform::JoinPath(folder, platform::NativePath(path)));
    };
    if (!patch_text::BuildText(text, doc, beside, &error)) {
        played.problem = "line " + std::to_string(error.line) + ": " + error.message;
        return played;
    }
    const TempFolder temp;
    const std::string plugin = temp / "Tried.so";
    const std::string archive = temp / "Tried.dat";
    std::filesystem::copy_file(MD_VST_PATH, plugin);
    const std::vector<uint8_t> bytes = doc.Save();
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    const RunResult check = RunTool("mdpatch", {"check", archive});
    if (check.status != 0) {
        played.problem = "mdpatch check: " + check.out + check.err;
        return played;
    }
    const std::string examples = std::string(MD_SOURCE_DIR) + "/examples/";
    const std::string out = temp / "out.wav";
    std::vector<std::string> args = {"render", plugin,      "-o",
                                     out,      "--seconds", std::to_string(seconds)};
    if (IsInstrument(text)) {
        args.insert(args.end(), {"--midi", examples + "chords.mid"});
    } else {
        args.insert(args.end(), {"--in", examples + "stereo_in.wav"});
    }
    const RunResult render = RunMdhost(args);
    if (render.status != 0) {
        played.problem = "mdhost render: " + render.err;
        return played;
    }
    played.wav = ReadWav(out);
    return played;
}

}  // namespace md::test
