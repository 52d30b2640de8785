// The recorders' file stream: bytes appended on one thread while the writer thread runs reach
// the file whole and in order, the header lands at the front, and a full ring or a failing
// disk is reported instead of passing as a good file.
#include "engine/file_write_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"
#include "platform/threads.h"

namespace md {
namespace {

// Byte i of the stream's body.
uint8_t BodyByte(size_t i) {
    return static_cast<uint8_t>((i * 131) ^ (i >> 9));
}

TEST(FileWriteStreamThreads, BytesAppendedWhileTheWriterRunsReachTheFileInOrder) {
    test::TempFolder temp;
    const std::string path = temp / "take.bin";
    FileWriteStream stream;
    ASSERT_TRUE(stream.Open(path));
    const std::vector<uint8_t> header = {'H', 'D', 'R', '!'};
    constexpr size_t kTotal = size_t{2} << 20;
    constexpr size_t kChunk = 4096;

    // The "audio thread": room for the header first, then the body in blocks, paced so
    // the writer keeps up.
    std::thread audio([&] {
        std::vector<uint8_t> block(kChunk);
        EXPECT_TRUE(stream.Append(std::vector<uint8_t>(header.size(), 0)));
        for (size_t at = 0; at < kTotal; at += kChunk) {
            for (size_t i = 0; i < kChunk; ++i) block[i] = BodyByte(at + i);
            EXPECT_TRUE(stream.Append(block)) << "at " << at;
            platform::Sleep(1);
        }
    });
    audio.join();
    EXPECT_TRUE(stream.Finish(header));
    EXPECT_FALSE(stream.IsOpen());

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
    EXPECT_FALSE(stream.Append(std::vector<uint8_t>(1))) << "not open";
    stream.Finish();

    FileWriteStream small(16);
    ASSERT_TRUE(small.Open(temp / "small.bin"));
    EXPECT_FALSE(small.Append(std::vector<uint8_t>(17, 1)));
    EXPECT_TRUE(small.overrun());
    EXPECT_FALSE(small.Finish()) << "bytes were lost";
    const auto file = platform::ReadWholeFile(temp / "small.bin");
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->empty()) << "nothing of a refused append is written";
}

TEST(FileWriteStream, OpenFailsWhereNoFileCanBeMadeAndAFailingDiskIsReported) {
    test::TempFolder temp;
    FileWriteStream stream;
    EXPECT_FALSE(stream.Open(temp / "no/such/folder/x.bin"));
    EXPECT_FALSE(stream.IsOpen());

    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    ASSERT_TRUE(stream.Open("/dev/full"));
    EXPECT_TRUE(stream.Append(std::vector<uint8_t>(100, 7)));
    EXPECT_FALSE(stream.Finish()) << "every write to /dev/full fails";
    EXPECT_TRUE(stream.failed());
}

}  // namespace
}  // namespace md
