// libFuzzer target of the bank (.fxb) and instrument (.fxp) file reader. A file the reader
// takes must hold no more values or chunk bytes than the input could carry, and written back
// and read again it must give the same contents (names cut to their fields). A violation
// aborts, as a crash would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "hostedvst/fx_file.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_fx_file: %s\n", what);
    std::abort();
}

bool SameValues(const md::FxProgram& a, const md::FxProgram& b) {
    if (a.values.size() != b.values.size()) return false;
    // Compared as bits: a NaN read is a NaN written.
    return a.values.empty() ||
           std::memcmp(a.values.data(), b.values.data(), 4 * a.values.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto file = md::ReadFxFile(std::span(data, size), error);
    if (!file) {
        if (error.empty()) Fail("a refusal without a reason");
        return 0;
    }
    size_t values = 0;
    for (const auto& p : file->programs) values += p.values.size();
    if (4 * values + file->chunk.size() > size) Fail("more contents than the input holds");
    if (!file->is_chunk() && !file->chunk.empty()) Fail("a chunk in a parameter file");

    const auto bytes = md::WriteFxFile(*file);
    const auto again = md::ReadFxFile(bytes, error);
    if (!again) Fail("what the writer wrote is refused");
    if (again->form != file->form || again->fx_id != file->fx_id ||
        again->fx_version != file->fx_version || again->chunk != file->chunk) {
        Fail("the contents changed on the way round");
    }
    if (again->programs.size() != file->programs.size()) Fail("programs lost on the way round");
    for (size_t i = 0; i < file->programs.size(); ++i) {
        if (!SameValues(again->programs[i], file->programs[i])) Fail("values changed on the way round");
        if (again->programs[i].name != file->programs[i].name) Fail("a name changed on the way round");
    }
    return 0;
}
