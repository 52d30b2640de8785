// The recorders' file stream: bytes appended on one thread while the writer thread runs reach
// the file whole and in order, the header lands at the front, a full ring or a failing disk is
// reported instead of passing as a good file, the size limit refuses whole appends, and the
// writer stops before the disk's last free space.
#include "engine/file_write_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"
#include "platform/threads.h"
#include "support/file_size_limit.h"

namespace md {
namespace {

using Bytes = std::vector<uint8_t>;

// Byte i of the stream's body.
uint8_t BodyByte(size_t i) {
    return static_cast<uint8_t>((i * 131) ^ (i >> 9));
}

// Opens `stream` on a new file `name` in `folder`.
bool OpenNew(FileWriteStream& stream, const test::TempFolder& folder, const std::string& name,
             uint64_t limit = FileWriteStream::kNoLimit) {
    platform::FileWriter file = platform::FileWriter::CreateNewInside(folder.path().string(), name);
    return stream.Open(std::move(file), folder / name, limit);
}

TEST(FileWriteStreamThreads, BytesAppendedWhileTheWriterRunsReachTheFileInOrder) {
    test::TempFolder temp;
    const std::string path = temp / "take.bin";
    FileWriteStream stream;
    ASSERT_TRUE(OpenNew(stream, temp, "take.bin"));
    const Bytes header = {'H', 'D', 'R', '!'};
    constexpr size_t kTotal = size_t{2} << 20;
    constexpr size_t kChunk = 4096;

    // The "audio thread": room for the header first, then the body in blocks, paced so
    // the writer keeps up.
    std::thread audio([&] {
        Bytes block(kChunk);
        EXPECT_TRUE(stream.Append(Bytes(header.size(), 0)));
        for (size_t at = 0; at < kTotal; at += kChunk) {
            for (size_t i = 0; i < kChunk; ++i) block[i] = BodyByte(at + i);
            EXPECT_TRUE(stream.Append(block)) << "at " << at;
            platform::Sleep(1);
        }
    });
    audio.join();
    EXPECT_TRUE(stream.Finish(header));
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.file_bytes(), header.size() + kTotal);

    const auto file = platform::ReadWholeFile(path);
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(file->size(), header.size() + kTotal);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), file->begin()));
    for (size_t i = 0; i < kTotal; ++i) {
        ASSERT_EQ((*file)[header.size() + i], BodyByte(i)) << "body byte " << i;
    }
}

TEST(FileWriteStream, AFullRingRefusesWholeAndTheTakeIsReportedBad) {
    test::TempFolder temp;
    FileWriteStream stream(16);
    EXPECT_FALSE(stream.Append(Bytes(1))) << "not open";
    stream.Finish();

    FileWriteStream small(16);
    ASSERT_TRUE(OpenNew(small, temp, "small.bin"));
    EXPECT_FALSE(small.Append(Bytes(17, 1)));
    EXPECT_TRUE(small.overrun());
    EXPECT_FALSE(small.Finish()) << "bytes were lost";
    const auto file = platform::ReadWholeFile(temp / "small.bin");
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->empty()) << "nothing of a refused append is written";
}

TEST(FileWriteStream, OpenNeedsAFileAndAFailingDiskIsReported) {
    test::TempFolder temp;
    FileWriteStream stream;
    EXPECT_FALSE(stream.Open(platform::FileWriter(), temp / "x.bin"));
    EXPECT_FALSE(stream.IsOpen());

    ASSERT_TRUE(OpenNew(stream, temp, "short.bin"));
    {
        const test::FileSizeLimit limit(100);
        EXPECT_TRUE(stream.Append(Bytes(300, 7)));
        stream.Stop();
    }
    EXPECT_FALSE(stream.Finish()) << "the write past 100 bytes failed";
    EXPECT_TRUE(stream.failed());
    EXPECT_LE(stream.file_bytes(), 100u);
}

// The limit counts every byte appended since Open: an append that would pass it is refused
// whole, and the file ends on the last append that fitted.
TEST(FileWriteStream, TheSizeLimitRefusesWholeAppends) {
    test::TempFolder temp;
    FileWriteStream stream;
    ASSERT_TRUE(OpenNew(stream, temp, "limited.bin", 10));
    EXPECT_TRUE(stream.Append(Bytes(4, 1)));
    EXPECT_TRUE(stream.Append(Bytes(4, 2)));
    EXPECT_FALSE(stream.limit_reached());
    EXPECT_FALSE(stream.Append(Bytes(3, 3)));
    EXPECT_TRUE(stream.limit_reached());
    EXPECT_TRUE(stream.Append(Bytes(2, 4))) << "what still fits goes on";
    EXPECT_FALSE(stream.Append(Bytes(1, 5)));
    EXPECT_TRUE(stream.Finish());
    EXPECT_EQ(platform::ReadWholeFile(temp / "limited.bin"), (Bytes{1, 1, 1, 1, 2, 2, 2, 2, 4, 4}));
}

TEST(FileWriteStream, WritingLeavesTheDiskMarginFree) {
    constexpr uint64_t kMargin = FileWriteStream::kDiskMargin;
    const struct {
        std::optional<uint64_t> free;
        uint64_t pending;
        bool leaves;
    } cases[] = {
        {std::nullopt, 1 << 20, true},  // the system can't tell: writing goes on
        {kMargin + 4096, 4096, true},
        {kMargin + 4096, 4097, false},
        {kMargin, 0, true},
        {kMargin - 1, 0, false},
        {0, 1, false},
        {UINT64_MAX, UINT64_MAX - kMargin, true},
        {UINT64_MAX, UINT64_MAX, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileWriteStream::LeavesMargin(c.free, c.pending, kMargin), c.leaves)
            << (c.free ? std::to_string(*c.free) : "unknown") << " free, " << c.pending;
    }
}

// The writer asks for the free space before it writes; once a write would eat into the
// margin, it and everything after is dropped, and the file keeps what it had.
TEST(FileWriteStreamThreads, TheWriterStopsBeforeTheDiskIsFull) {
    test::TempFolder temp;
    std::atomic<uint64_t> free_bytes{uint64_t{1} << 40};
    FileWriteStream stream;
    stream.set_free_space_query(
        [&free_bytes](const platform::FileWriter&) -> std::optional<uint64_t> {
            return free_bytes.load();
        });
    ASSERT_TRUE(OpenNew(stream, temp, "take.bin"));
    ASSERT_TRUE(stream.Append(Bytes(1000, 1)));
    for (int i = 0; i < 2000 && stream.file_bytes() < 1000; ++i) platform::Sleep(1);
    ASSERT_EQ(stream.file_bytes(), 1000u);

    free_bytes = FileWriteStream::kDiskMargin + 999;
    EXPECT_TRUE(stream.Append(Bytes(1000, 2))) << "the audio side never waits for the disk";
    stream.Stop();
    EXPECT_TRUE(stream.disk_full());
    EXPECT_FALSE(stream.failed());
    EXPECT_EQ(stream.file_bytes(), 1000u);
    free_bytes = uint64_t{1} << 40;
    EXPECT_FALSE(stream.Finish()) << "bytes were dropped";
    EXPECT_EQ(platform::ReadWholeFile(temp / "take.bin"), Bytes(1000, 1));
}

TEST(FileWriteStream, ADiscardedTakeLeavesNoFile) {
    test::TempFolder temp;
    FileWriteStream stream;
    ASSERT_TRUE(OpenNew(stream, temp, "empty.bin"));
    EXPECT_TRUE(stream.Append(Bytes(44)));
    stream.Discard();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(temp / "empty.bin"));
}

}  // namespace
}  // namespace md
