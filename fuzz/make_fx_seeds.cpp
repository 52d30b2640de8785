// Writes the seed corpus of the bank and instrument file fuzzer into the folder given on the
// command line: one file of each form, made with the writer.
//
//   make_fx_seeds OUTDIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostedvst/fx_file.h"

namespace {

void Write(const std::filesystem::path& folder, const char* name, const md::FxFile& f) {
    const std::vector<uint8_t> bytes = md::WriteFxFile(f);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fx_seeds OUTDIR\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    md::FxFile f;
    f.fx_id = md::FourCC("MDpb");
    f.fx_version = 3;
    f.form = md::FxFile::Form::kProgram;
    f.programs = {{0, "Init", {0.0f, 0.5f, 1.0f}}};
    Write(folder, "program.fxp", f);
    f.form = md::FxFile::Form::kBank;
    f.programs = {{0, "One", {0.25f, 0.75f}}, {0, "Two", {1.0f, 0.0f}}};
    Write(folder, "bank.fxb", f);
    f.programs.clear();
    f.form = md::FxFile::Form::kProgramChunk;
    f.chunk_name = "Chunk";
    f.chunk = {1, 2, 3, 4, 5};
    Write(folder, "program_chunk.fxp", f);
    f.form = md::FxFile::Form::kBankChunk;
    f.program_count = 4;
    Write(folder, "bank_chunk.fxb", f);
    return 0;
}
