// libFuzzer target of the chunk reader. Each input is read into a fresh copy of a small fixed
// patch, as a bank and as a preset. A chunk that can't be read must change nothing; one that
// is read must write a bank that reads into another fresh copy and writes back to the same
// bytes. A violation aborts, as a crash would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "document/patch_document.h"
#include "fuzz/chunk_fuzz_patch.h"
#include "parameters/patch_chunk.h"
#include "platform/message_box.h"
#include "plugin/catalogue.h"

namespace {

[[noreturn]] void Fail(const char* what, bool preset) {
    std::fprintf(stderr, "fuzz_chunk: %s (read as a %s)\n", what, preset ? "preset" : "bank");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    md::InstallPluginCatalogue();
    // "Some parameters could not be loaded" would flood the output.
    md::platform::SetMessageSink(
        [](const md::platform::Message&) { return md::platform::MessageResult::Ok; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (bool preset : {false, true}) {
        md::ApplicationFiles files;
        md::PatchDocument doc(files);
        const md::fuzz::ChunkFuzzPatch patch = md::fuzz::BuildChunkFuzzPatch(doc);
        if (patch.root == nullptr) Fail("the fixed patch can't be built", preset);
        const std::vector<uint8_t> before = md::WritePatchChunk(*patch.root, false);
        const bool read = md::ReadPatchChunk(*patch.root, bytes, preset);
        const std::vector<uint8_t> after = md::WritePatchChunk(*patch.root, false);
        if (!read) {
            if (after != before) Fail("a chunk that was refused changed the patch", preset);
            continue;
        }
        md::ApplicationFiles files2;
        md::PatchDocument doc2(files2);
        const md::fuzz::ChunkFuzzPatch copy = md::fuzz::BuildChunkFuzzPatch(doc2);
        if (!md::ReadPatchChunk(*copy.root, after, false)) {
            Fail("a bank the writer wrote can't be read", preset);
        }
        if (md::WritePatchChunk(*copy.root, false) != after) {
            Fail("a bank read into a fresh copy writes other bytes", preset);
        }
    }
    return 0;
}
