// The MIDI file byte layer against bytes written out by hand: header, chunk walk, variable-
// length quantities, track events, and the writer's encodings.

#include "media/smf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace md::smf {
namespace {

using Bytes = std::vector<uint8_t>;

// Only accepted headers have their fields compared, and every good case holds format 1, two tracks
// and division 0x01E0 = 480. chunks_start is 8 plus the length field: 8 + 6 = 14 in the standard
// case and 8 + 8 = 16 when the header claims two more bytes, so extra header bytes are stepped
// over rather than read as a chunk.
TEST(SmfHeader, ReadsTheSixStandardBytesAndHonoursTheLengthField) {
    struct Case {
        const char* what;
        Bytes bytes;
        HeaderResult result;
        size_t chunks_start;
    };
    // The failures split three ways. A wrong or absent id gives kNotSmf. A length field or six
    // data bytes cut short, or a length past the end (9 claimed, 6 present), gives kTruncated. A
    // length under 6 gives kShortHeader even when the bytes are there.
    const Case cases[] = {
        {"standard", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0}, HeaderResult::kOk,
         14},
        {"two bytes more", {'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 1, 0, 2, 0x01, 0xE0, 9, 9},
         HeaderResult::kOk, 16},
        {"not MThd", {'M', 'T', 'r', 'k', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0}, HeaderResult::kNotSmf,
         0},
        {"empty", {}, HeaderResult::kNotSmf, 0},
        {"no length", {'M', 'T', 'h', 'd', 0, 0}, HeaderResult::kTruncated, 0},
        {"cut in the data", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2}, HeaderResult::kTruncated,
         0},
        {"length past the end", {'M', 'T', 'h', 'd', 0, 0, 0, 9, 0, 1, 0, 2, 0x01, 0xE0},
         HeaderResult::kTruncated, 0},
        {"length below 6", {'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 1, 0, 2, 0x01, 0xE0},
         HeaderResult::kShortHeader, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Header h;
        ASSERT_EQ(ReadHeader(c.bytes, h), c.result);
        if (c.result != HeaderResult::kOk) continue;
        EXPECT_EQ(h.format, 1);
        EXPECT_EQ(h.track_count, 2);
        EXPECT_EQ(h.division, 480);
        EXPECT_EQ(h.chunks_start, c.chunks_start);
    }
}

// A division with its top bit set is SMPTE timing. In 0xE728 the high byte 0xE7 is -25 as a signed
// byte, giving 25 frames per second, and the low byte 0x28 gives 40 ticks per frame. 0xE3 is -29
// the same way. 96 has the top bit clear.
TEST(SmfHeader, SmpteDivisionGivesFramesAndTicks) {
    EXPECT_FALSE(IsSmpte(96));
    ASSERT_TRUE(IsSmpte(0xE728));
    EXPECT_EQ(SmpteOf(0xE728).frames_per_second, 25);
    EXPECT_EQ(SmpteOf(0xE728).ticks_per_frame, 40);
    EXPECT_EQ(SmpteOf(0xE350).frames_per_second, 29);
}

// The walker starts past the 14-byte header. An unknown id is handed back as a non-track chunk,
// not skipped. The last chunk claims 0x00000100 = 256 bytes with 2 left: its body is clipped to
// those 2, length keeps the claimed 256, and cut() reports the difference.
TEST(SmfChunks, WalksTracksAndOtherChunksAndCutsALengthPastTheEnd) {
    const Bytes file = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0, 96,  // header
        'M', 'T', 'r', 'k', 0, 0, 0, 2, 0xAA, 0xBB,          // a track of two bytes
        'X', 'Y', 'Z', 'W', 0, 0, 0, 1, 0xCC,                // something else
        'M', 'T', 'r', 'k', 0, 0, 1, 0, 0xDD, 0xEE,          // says 256 bytes, has 2
    };
    ChunkWalker walk(file, kStandardHeaderSize);
    Chunk c;
    ASSERT_EQ(walk.Next(c), ReadResult::kOk);
    EXPECT_TRUE(c.IsTrack());
    EXPECT_EQ(c.body.size(), 2u);
    EXPECT_EQ(c.body[1], 0xBB);
    EXPECT_FALSE(c.cut());
    ASSERT_EQ(walk.Next(c), ReadResult::kOk);
    EXPECT_FALSE(c.IsTrack());
    EXPECT_EQ(c.body[0], 0xCC);
    ASSERT_EQ(walk.Next(c), ReadResult::kOk);
    EXPECT_TRUE(c.IsTrack());
    EXPECT_EQ(c.length, 256u);
    EXPECT_TRUE(c.cut());
    EXPECT_EQ(c.body.size(), 2u);
    EXPECT_EQ(walk.Next(c), ReadResult::kEnd);

    // Three bytes cannot hold the 8-byte id and length, so a walk from 0 is kTruncated. A start
    // beyond the data counts as the end instead.
    const Bytes stub = {'M', 'T', 'r'};  // not even an id and a length
    ChunkWalker short_walk(stub, 0);
    EXPECT_EQ(short_walk.Next(c), ReadResult::kTruncated);
    ChunkWalker past_the_end(stub, 100);
    EXPECT_EQ(past_the_end.Next(c), ReadResult::kEnd);
}

// Each byte carries 7 bits, and a set top bit means another byte follows. 0x81 0x00 is 1 << 7 =
// 128, and 0xC0 0x00 is 0x40 << 7 = 0x2000. Four bytes give 28 bits, so FF FF FF 7F is kMaxVlq. A
// fifth byte is kLongNumber, and a set top bit on the last byte present is kTruncated.
TEST(SmfVlq, ReadsUpToFourBytesAndWritesTheSame) {
    struct Case {
        Bytes bytes;
        ReadResult result;
        uint32_t value;
    };
    const Case cases[] = {
        {{0x00}, ReadResult::kOk, 0},
        {{0x7F}, ReadResult::kOk, 127},
        {{0x81, 0x00}, ReadResult::kOk, 128},
        {{0xC0, 0x00}, ReadResult::kOk, 0x2000},
        {{0xFF, 0x7F}, ReadResult::kOk, 0x3FFF},
        {{0x81, 0x80, 0x00}, ReadResult::kOk, 0x4000},
        {{0x81, 0x80, 0x80, 0x00}, ReadResult::kOk, 0x200000},
        {{0xFF, 0xFF, 0xFF, 0x7F}, ReadResult::kOk, kMaxVlq},
        {{}, ReadResult::kEnd, 0},
        {{0x81}, ReadResult::kTruncated, 0},
        {{0xFF, 0xFF, 0xFF}, ReadResult::kTruncated, 0},
        {{0x81, 0x81, 0x81, 0x81, 0x01}, ReadResult::kLongNumber, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        uint32_t value = 12345;
        size_t size = 0;
        ASSERT_EQ(ReadVlq(c.bytes, value, size), c.result);
        if (c.result != ReadResult::kOk) continue;
        EXPECT_EQ(value, c.value);
        // Every accepted case is the shortest encoding of its value, so writing the value back
        // with PutVlq must reproduce the input bytes exactly.
        EXPECT_EQ(size, c.bytes.size());
        std::array<uint8_t, kMaxVlqSize> out{};
        const size_t n = PutVlq(c.value, out);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<ptrdiff_t>(n)), c.bytes);
    }
    // Larger numbers than four bytes hold are written as the largest.
    std::array<uint8_t, kMaxVlqSize> out{};
    // 0xFFFFFFFF needs more than 28 bits, so PutVlq writes kMaxVlq in 4 bytes instead of
    // overflowing the buffer.
    ASSERT_EQ(PutVlq(0xFFFFFFFF, out), 4u);
    EXPECT_EQ(out, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0x7F}));
}

// The caller keeps the running status and passes it in, and the reader reports it in e.running.
// offset 1 is where the first status byte sits, after the one-byte delta. The meta body 07 A1 20
// is 0x07A120 = 500000. The last delta 0x83 0x60 is 3 * 128 + 96 = 480.
TEST(SmfTrack, ReadsMessagesSysexAndMetaWithTheRunningStatusHandedIn) {
    const Bytes track = {
        0x00, 0x93, 60, 100,               // note on, channel 4
        0x10, 61, 90,                      // a data byte: running status
        0x00, 0xF0, 0x02, 0x7E, 0xF7,      // sysex of two bytes
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // Set Tempo 500000
        0x00, 0xC2, 5,                     // program change: one data byte
        0x00, 0xF8, 1, 2,                  // a system status reads two data bytes
        0x83, 0x60,                        // a delta, then the track ends
    };
    TrackReader in(track);
    uint32_t delta = 0;
    Event e;

    ASSERT_EQ(in.ReadDelta(delta), ReadResult::kOk);
    ASSERT_EQ(in.ReadEvent(0, e), ReadResult::kOk);
    EXPECT_EQ(e.kind, Event::kMessage);
    EXPECT_EQ(e.status, 0x93);
    EXPECT_FALSE(e.running);
    EXPECT_EQ(e.data, (std::array<uint8_t, 2>{60, 100}));
    EXPECT_EQ(e.offset, 1u);

    ASSERT_EQ(in.ReadDelta(delta), ReadResult::kOk);
    EXPECT_EQ(delta, 0x10u);
    ASSERT_EQ(in.ReadEvent(0x93, e), ReadResult::kOk);
    EXPECT_TRUE(e.running);
    EXPECT_EQ(e.status, 0x93);
    EXPECT_EQ(e.data, (std::array<uint8_t, 2>{61, 90}));

    ASSERT_EQ(in.ReadDelta(delta), ReadResult::kOk);
    ASSERT_EQ(in.ReadEvent(0x93, e), ReadResult::kOk);
    EXPECT_EQ(e.kind, Event::kSysex);
    EXPECT_EQ(e.body.size(), 2u);

    ASSERT_EQ(in.ReadDelta(delta), ReadResult::kOk);
    ASSERT_EQ(in.ReadEvent(0x93, e), ReadResult::kOk);
    EXPECT_EQ(e.kind, Event::kMeta);
    EXPECT_EQ(e.meta_type, kMetaSetTempo);
    EXPECT_EQ(TempoOf(e.body), 500000u);

    ASSERT_EQ(in.ReadDelta(delta), ReadResult::kOk);
    ASSERT_EQ(in.ReadEvent(0x93, e), ReadResult::kOk);
    EXPECT_EQ(e.status, 0xC2);
    EXPECT_EQ(e.data[0], 5);

    ASSERT_EQ(in.ReadDelta(delta), ReadResult::kOk);
    ASSERT_EQ(in.ReadEvent(0xC2, e), ReadResult::kOk);
    EXPECT_EQ(e.status, 0xF8);
    EXPECT_EQ(e.data, (std::array<uint8_t, 2>{1, 2}));

    ASSERT_EQ(in.ReadDelta(delta), ReadResult::kOk);
    EXPECT_EQ(delta, 480u);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(in.ReadEvent(0xC2, e), ReadResult::kEnd);
    EXPECT_EQ(in.ReadDelta(delta), ReadResult::kEnd);
}

// 0x05 is below 0x80, yet the reader still treats it as a running status needing two data bytes.
// pos 2 leaves the trailing delta unread.
TEST(SmfTrack, ADataByteWithRunningStatusZeroReadsTwoDataBytes) {
    const Bytes track = {0x40, 0x41, 0x00};  // two data bytes, then a delta
    TrackReader in(track);
    Event e;
    ASSERT_EQ(in.ReadEvent(0x05, e), ReadResult::kOk);
    EXPECT_TRUE(e.running);
    EXPECT_EQ(e.status, 0x05);
    EXPECT_EQ(e.data, (std::array<uint8_t, 2>{0x40, 0x41}));
    EXPECT_EQ(in.pos(), 2u);
}

// Each event is cut somewhere, and pos must stay 0, so a partial event consumes nothing. The sysex
// length 0x81 0x00 is 128 with 1 byte left. A five-byte length gives kLongNumber just as ReadVlq
// does.
TEST(SmfTrack, AnEventThatDoesNotFitLeavesTheReaderWhereItWas) {
    struct Case {
        const char* what;
        Bytes bytes;
        ReadResult result;
    };
    const Case cases[] = {
        {"note cut", {0x90, 60}, ReadResult::kTruncated},
        {"running status cut", {60}, ReadResult::kTruncated},
        {"meta without a type", {0xFF}, ReadResult::kTruncated},
        {"meta without a length", {0xFF, 0x51}, ReadResult::kTruncated},
        {"meta body cut", {0xFF, 0x51, 3, 7, 0xA1}, ReadResult::kTruncated},
        {"sysex length past the end", {0xF0, 0x81, 0x00, 1}, ReadResult::kTruncated},
        {"sysex length of five bytes", {0xF0, 0x81, 0x81, 0x81, 0x81, 0x01}, ReadResult::kLongNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackReader in(c.bytes);
        Event e;
        EXPECT_EQ(in.ReadEvent(0x90, e), c.result);
        EXPECT_EQ(in.pos(), 0u);
    }
}

// 0x80 and, in the next event, 0x90 are taken as data bytes though their top bit is set. The
// reader consumes them and only raises data_has_status.
TEST(SmfTrack, FlagsAStatusByteAmongTheDataBytes) {
    const Bytes track = {0x90, 60, 0x80, 0xC0, 0x90};
    TrackReader in(track);
    Event e;
    ASSERT_EQ(in.ReadEvent(0, e), ReadResult::kOk);
    EXPECT_TRUE(e.data_has_status());
    ASSERT_EQ(in.ReadEvent(0, e), ReadResult::kOk);
    EXPECT_EQ(e.status, 0xC0);
    EXPECT_TRUE(e.data_has_status());
}

// The result is the delta as a VLQ, then the status, then two data bytes, or one for 0xC0 and
// 0xD0. 100000 splits into 7-bit groups 6, 13 and 32, written 0x86 0x8D 0x20. With a 4-byte delta,
// 0xD3 totals 6 bytes and 0xE3 totals 7 = kMaxMessageSize.
TEST(SmfWriter, EncodesMessagesAndChunkHeadersAsWrittenByHand) {
    std::array<uint8_t, kMaxMessageSize> out{};
    ASSERT_EQ(EncodeMessage(0, 0x90, 60, 100, out), 4u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0x00, 0x90, 60, 100}));
    ASSERT_EQ(EncodeMessage(100000, 0xC0, 7, 99, out), 5u);  // 100000 = 0x186A0
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{0x86, 0x8D, 0x20, 0xC0, 7}));
    ASSERT_EQ(EncodeMessage(kMaxVlq, 0xD3, 1, 2, out), 6u);
    ASSERT_EQ(EncodeMessage(kMaxVlq, 0xE3, 1, 2, out), kMaxMessageSize);
    EXPECT_EQ(Bytes(out.begin(), out.end()), (Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0xE3, 1, 2}));

    Bytes file;
    // The last argument 2 appends two zero bytes and raises the header length to 8, the same shape
    // the reader test steps over. The track start writes MTrk and its length big-endian.
    AppendHeaderChunk(file, 0, 1, 0xE728, 2);
    AppendTrackChunkStart(file, 0x01020304);
    const Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0xE7, 0x28, 0, 0,
                            'M', 'T', 'r', 'k', 1, 2, 3, 4};
    EXPECT_EQ(file, expected);
    file.clear();
    // With no extra bytes this is byte for byte the standard header the reader test accepts, so
    // writer and reader agree.
    AppendHeaderChunk(file, 1, 3, 480);
    EXPECT_EQ(file, (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0x01, 0xE0}));
}

}  // namespace
}  // namespace md::smf
