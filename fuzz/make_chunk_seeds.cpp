// Writes the seed corpus of the chunk fuzzer: chunks of the fuzzer's fixed patch written by
// the writer (a bank and a preset, before and after filling in values), into the folder
// given on the command line.
//
//   make_chunk_seeds OUTDIR
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/patch_document.h"
#include "fuzz/chunk_fuzz_patch.h"
#include "parameters/patch_chunk.h"
#include "plugin/catalogue.h"

namespace {

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "make_chunk_seeds: %s\n", what.c_str());
    std::exit(1);
}

void Write(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) Die("can't write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
    md::InstallPluginCatalogue();
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_chunk_seeds OUTDIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) Die("can't create " + dir.string());

    md::ApplicationFiles files;
    md::PatchDocument doc(files);
    const md::fuzz::ChunkFuzzPatch p = md::fuzz::BuildChunkFuzzPatch(doc);
    if (p.root == nullptr || p.slider == nullptr || p.list == nullptr || p.text == nullptr ||
        p.choice == nullptr || p.level == nullptr || p.name == nullptr) {
        Die("the fixed patch can't be built");
    }
    Write(dir / "empty-bank.chunk", md::WritePatchChunk(*p.root, false));
    Write(dir / "empty-preset.chunk", md::WritePatchChunk(*p.root, true));

    for (int n = 0; n < md::CPatchManager::kPatchCount; n += 9) {
        p.root->SetProgramName("Patch name " + std::to_string(n), n);
        p.slider->SetDoubleValue(n, 0.1 * n);
        p.list->SetIntValue(n, n % 3);
        p.text->SetTextValue(n, std::string(static_cast<size_t>(n % 7), 'a'));
        p.choice->set_value(n, static_cast<int16_t>(n - 60));
        p.level->set_value(n, 0.5f * static_cast<float>(n));
        p.name->set_value(n, "sample" + std::to_string(n) + ".wav");
    }
    p.root->SelectProgram(9);  // a patch with values of its own
    Write(dir / "bank.chunk", md::WritePatchChunk(*p.root, false));
    Write(dir / "preset.chunk", md::WritePatchChunk(*p.root, true));
    return 0;
}
