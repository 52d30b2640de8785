// The RIFF chunk walk on bytes written out by hand: what a match table receives (data, record
// counts, offsets) with LIST nesting and pad bytes, which entry wins, and the damaged sizes,
// headers and nesting that are refused; the same walk from a disk file and an embedded file.

#include "media/riff_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "document/data_file.h"
#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"
#include "support/riff_bytes.h"

namespace md {
namespace {

using test::Bytes;
using test::Join;
using Match = CRiffFile::riff_match;

// A WAVE-like file: "fmt " (4 bytes), an odd chunk "junk" (3 bytes and a pad), "data" (6).
//   offset 0  RIFF, 42, WAVE
//   offset 12 "fmt ", 4, 01 02 03 04
//   offset 24 "junk", 3, aa bb cc, pad 00
//   offset 36 "data", 6, 10 11 12 13 14 15        (data at 44; file length 50)
const Bytes kWave =
    Join({"RIFF", 42u, "WAVE", "fmt ", 4u, Bytes{1, 2, 3, 4}, "junk", 3u,
          Bytes{0xaa, 0xbb, 0xcc, 0}, "data", 6u, Bytes{0x10, 0x11, 0x12, 0x13, 0x14, 0x15}});

// A SoundFont-like file with two LISTs; the first LIST's size is odd, so a pad byte follows.
//   offset 0  RIFF, 68, sfbk
//   offset 12 LIST, 13, sdta                         (data 20 .. 33, pad at 33)
//   offset 24   smpl, 1, 7f
//   offset 34 LIST, 34, pdta                         (data 42 .. 76)
//   offset 46   phdr, 10, 0 .. 9                      (data at 54)
//   offset 64   smpl, 4, 01 00 02 00                  (data at 72; same id, other list type)
const Bytes kBank =
    Join({"RIFF", 68u, "sfbk", "LIST", 13u, "sdta", "smpl", 1u, Bytes{0x7f}, Bytes{0}, "LIST", 34u,
          "pdta", "phdr", 10u, Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "smpl", 4u, Bytes{1, 0, 2, 0}});

std::vector<Match> WaveTable() {
    return {
        {.description = "Format",
         .list_type = MakeFourCC("WAVE"),
         .chunk_id = MakeFourCC("fmt "),
         .element_size = 2,
         .copy_data = true},
        {.description = "Data", .list_type = MakeFourCC("WAVE"), .chunk_id = MakeFourCC("data")},
        {.description = "LoopInfo",
         .list_type = MakeFourCC("WAVE"),
         .chunk_id = MakeFourCC("smpl"),
         .copy_data = true},
    };
}

TEST(RiffFile, WalkFillsTheMatchesAndSkipsOddChunksWithTheirPad) {
    CRiffFile riff(kWave);
    ASSERT_EQ(riff.Open(), MakeFourCC("WAVE")) << riff.error();
    std::vector<Match> m = WaveTable();
    ASSERT_TRUE(riff.Walk(m)) << riff.error();

    EXPECT_TRUE(m[0].found);
    EXPECT_EQ(m[0].data, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(m[0].count, 2u);  // 4 bytes of 2-byte elements
    EXPECT_EQ(m[0].offset, 20u);

    EXPECT_TRUE(m[1].found);
    EXPECT_TRUE(m[1].data.empty());  // not copied
    EXPECT_EQ(m[1].count, 6u);
    EXPECT_EQ(m[1].size, 6u);
    EXPECT_EQ(m[1].offset, 44u);

    EXPECT_FALSE(m[2].found);
    EXPECT_FALSE(m[2].count.has_value());
    EXPECT_FALSE(m[2].offset.has_value());
}

TEST(RiffFile, ChunksAreMatchedByTheListThatHoldsThem) {
    CRiffFile riff(kBank);
    ASSERT_EQ(riff.Open(), MakeFourCC("sfbk")) << riff.error();
    std::vector<Match> m = {
        {.description = "Sample Data",
         .list_type = MakeFourCC("sdta"),
         .chunk_id = MakeFourCC("smpl"),
         .element_size = 2,
         .copy_data = true},
        {.description = "Preset Headers",
         .list_type = MakeFourCC("pdta"),
         .chunk_id = MakeFourCC("phdr"),
         .element_size = 4},
        {.description = "Other",
         .list_type = MakeFourCC("pdta"),
         .chunk_id = MakeFourCC("smpl"),
         .copy_data = true},
        {.description = "Top level",
         .list_type = MakeFourCC("sfbk"),
         .chunk_id = MakeFourCC("phdr")},
    };
    ASSERT_TRUE(riff.Walk(m)) << riff.error();
    EXPECT_EQ(m[0].data, (Bytes{0x7f}));
    EXPECT_EQ(m[0].count, 0u);  // one byte holds no whole 2-byte record
    EXPECT_EQ(m[0].offset, 32u);
    EXPECT_EQ(m[1].count, 2u);  // 10 bytes: two whole 4-byte records
    EXPECT_EQ(m[1].offset, 54u);
    EXPECT_EQ(m[2].data, (Bytes{1, 0, 2, 0}));  // found after the odd LIST's pad byte
    EXPECT_EQ(m[2].offset, 72u);
    EXPECT_FALSE(m[3].found);  // "phdr" sits in "pdta", not in the form itself
}

TEST(RiffFile, TheLastMatchingEntryTakesTheChunk) {
    CRiffFile riff(kWave);
    ASSERT_TRUE(riff.Open());
    std::vector<Match> m = {
        {.list_type = MakeFourCC("WAVE"), .chunk_id = MakeFourCC("data"), .copy_data = true},
        {.list_type = MakeFourCC("WAVE"), .chunk_id = MakeFourCC("data"), .copy_data = true},
    };
    ASSERT_TRUE(riff.Walk(m));
    EXPECT_FALSE(m[0].found);
    EXPECT_EQ(m[1].data, (Bytes{0x10, 0x11, 0x12, 0x13, 0x14, 0x15}));
}

TEST(RiffFile, DamagedHeadersAreRefusedAtOpen) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"shorter than a RIFF header", Join({"RIFF", 4u, "WAV"})},
        {"not RIFF", Join({"RIFX", 4u, "WAVE"})},
        {"no room for the form type", Join({"RIFF", 3u, "WAVE"})},
        {"RIFF larger than the file", Join({"RIFF", 13u, "WAVE", "data", 0u})},
        {"RIFF size near 4 GiB", Join({"RIFF", 0xFFFFFFFFu, "WAVE"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRiffFile riff(c.bytes);
        EXPECT_FALSE(riff.Open().has_value());
        EXPECT_FALSE(riff.error().empty());
        std::vector<Match> m = WaveTable();
        EXPECT_FALSE(riff.Walk(m));
        EXPECT_FALSE(m[1].found);
    }
}

TEST(RiffFile, SizesThatOverrunTheirParentAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        // "data" claims 7 bytes where 6 are left in the file.
        {"chunk beyond the file", Join({"RIFF", 18u, "WAVE", "data", 7u, Bytes(6, 0)})},
        // "data" fits the file but not the RIFF chunk, which ends 2 bytes earlier.
        {"chunk beyond the RIFF chunk", Join({"RIFF", 16u, "WAVE", "data", 6u, Bytes(6, 0)})},
        // "data" fits the RIFF chunk but not its LIST (LIST data: type + 8 + 2 bytes).
        {"chunk beyond its LIST",
         Join({"RIFF", 34u, "WAVE", "LIST", 14u, "adtl", "data", 6u, Bytes(6, 0), Bytes(4, 0)})},
        {"LIST without a type", Join({"RIFF", 16u, "WAVE", "LIST", 2u, Bytes(2, 0), Bytes(2, 0)})},
        {"size near 4 GiB", Join({"RIFF", 12u, "WAVE", "data", 0xFFFFFFF8u})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRiffFile riff(c.bytes);
        ASSERT_TRUE(riff.Open().has_value()) << riff.error();
        std::vector<Match> m = WaveTable();
        EXPECT_FALSE(riff.Walk(m));
        EXPECT_FALSE(riff.error().empty());
        EXPECT_FALSE(m[1].found);
    }
}

TEST(RiffFile, NestingIsBoundedAndSlackIsIgnored) {
    // `depth` LISTs one inside the other (the RIFF chunk is the first level), the innermost
    // holding "data" (4 bytes), then 3 bytes of slack too short for a chunk header.
    auto nested = [](int depth) {
        Bytes inner = Join({"data", 4u, Bytes{9, 9, 9, 9}});
        for (int i = 1; i < depth; ++i) {
            inner = Join({"LIST", static_cast<uint32_t>(inner.size() + 4), "deep", inner});
        }
        return Join({"RIFF", static_cast<uint32_t>(inner.size() + 7), "deep", inner, Bytes(3, 0)});
    };
    {
        const Bytes bytes = nested(CRiffFile::kMaxDepth);
        CRiffFile riff(bytes);
        ASSERT_TRUE(riff.Open());
        std::vector<Match> m = {
            {.list_type = MakeFourCC("deep"), .chunk_id = MakeFourCC("data"), .copy_data = true}};
        ASSERT_TRUE(riff.Walk(m)) << riff.error();
        EXPECT_EQ(m[0].data, (Bytes{9, 9, 9, 9}));
    }
    {
        const Bytes bytes = nested(CRiffFile::kMaxDepth + 1);
        CRiffFile riff(bytes);
        ASSERT_TRUE(riff.Open());
        std::vector<Match> m = {{.list_type = MakeFourCC("deep"), .chunk_id = MakeFourCC("data")}};
        EXPECT_FALSE(riff.Walk(m));
        EXPECT_FALSE(m[0].found);
    }
}

TEST(RiffFile, ReadsDiskAndEmbeddedFilesLikeMemory) {
    test::TempFolder folder;
    const std::string path = folder / "bank.sf2";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(kBank.data()),
                  static_cast<std::streamsize>(kBank.size()));
    }
    const EmbeddedFile embedded{"bank.sf2", kBank};
    DataFile disk = DataFile::OnDisk(platform::FileReader::Open(path), path);
    DataFile memory = DataFile::Embedded(embedded);
    for (const DataFile* file : {&disk, &memory}) {
        SCOPED_TRACE(file->embedded() ? "embedded" : "disk");
        CRiffFile riff(*file);
        ASSERT_EQ(riff.Open(), MakeFourCC("sfbk")) << riff.error();
        std::vector<Match> m = {
            {.list_type = MakeFourCC("pdta"), .chunk_id = MakeFourCC("smpl"), .copy_data = true}};
        ASSERT_TRUE(riff.Walk(m)) << riff.error();
        EXPECT_EQ(m[0].data, (Bytes{1, 0, 2, 0}));
        EXPECT_EQ(m[0].offset, 72u);
    }
}

}  // namespace
}  // namespace md
