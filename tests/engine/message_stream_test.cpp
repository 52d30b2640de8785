/*
 * Tests the message streams that frame data on a lock_free_fifo. An output stream writes a header
 * of handle, id and payload length, or bare payload when built from the queue alone. It commits a
 * message only when the message is finished, and drops the message whole when it cannot fit. An
 * input stream reads the fields back and converts text between UTF-8 and UTF-16. DispatchMessages
 * splits the queue into messages and hands each one to a callback, with the stream positioned at
 * that message's own payload.
 */
#include "engine/message_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/lock_free_fifo.h"
#include "engine/message_dispatch.h"
#include "support/allocation_counter.h"

namespace md {
namespace {

using std::chrono::milliseconds;

// Small wait budgets make a read or write that cannot complete give up within a few milliseconds,
// instead of after the default waits.
constexpr fifo_waits kShortWaits{2, milliseconds{1}, 2, milliseconds{1}};

// Everything readable in the queue, consumed.
std::vector<uint8_t> Drain(lock_free_fifo& q) {
    std::vector<uint8_t> bytes(static_cast<size_t>(q.ReadableBytes()));
    EXPECT_EQ(q.Read(bytes.data(), static_cast<int>(bytes.size())), 0);
    return bytes;
}

TEST(MessageStreamIds, PackFirstCharacterHighest) {
    struct Case {
        int32_t packed;
        uint32_t expected;
    };
    // Each id packs up to four characters with the first one in the top byte and any unused low
    // bytes left zero. For example, "a" becomes 0x61000000. A character of 0xFF is taken as
    // unsigned.
    const Case cases[] = {
        {msg_id("ppc"), 0x70706300u},
        {msg_id("CCID"), 0x43434944u},
        {msg_id("sdk"), 0x73646B00u},
        {msg_id("a"), 0x61000000u},
        {msg_id("\xff\x01\x02\x03"), 0xFF010203u},
    };
    for (const Case& c : cases) EXPECT_EQ(static_cast<uint32_t>(c.packed), c.expected);
}

TEST(MessageStreamFraming, HeaderIsHandleIdAndPayloadLengthLittleEndian) {
    lock_free_fifo q(64);
    {
        my_msg_que_output_stream out(q, 0x01020304, msg_id("ppc"));
        // A reader sees no bytes until finish() commits the message.
        EXPECT_TRUE(q.IsEmpty()) << "nothing is visible before the message is finished";
        ASSERT_TRUE(out.finish());
    }
    // The header is three little-endian 32-bit words: handle 0x01020304, the packed "ppc" id, and
    // a payload length of zero.
    EXPECT_EQ(Drain(q), (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 0x00, 0x63, 0x70, 0x70,
                                              0x00, 0x00, 0x00, 0x00}));
    // The length, known only at the end, is filled in also where the queue wraps.
    for (int i = 0; i < 50; ++i) q.WriteByte(0);
    // Writing and then draining 50 bytes moves the positions near the end of the 64-byte queue.
    // The next header, whose length is filled in last, then straddles the wrap.
    Drain(q);
    {
        my_msg_que_output_stream out(q, 7, msg_id("sdk"));
        out.write_byte(0xAA);
        out.write_text("abc");
    }
    // The length 0x0D is the payload size: 1 byte, plus a 4-byte count, plus 8 bytes for the four
    // UTF-16 units of "abc" and its zero.
    EXPECT_EQ(Drain(q), (std::vector<uint8_t>{0x07, 0x00, 0x00, 0x00, 0x00, 0x6B, 0x64, 0x73,
                                              0x0D, 0x00, 0x00, 0x00, 0xAA, 0x04, 0x00, 0x00,
                                              0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x00,
                                              0x00}));
}

TEST(MessageStreamFraming, PayloadFieldsHaveTheirWireLayout) {
    lock_free_fifo q(64);
    {
        // Built without a handle or id, the stream writes no header, so only the payload fields
        // appear.
        my_msg_que_output_stream out(q);
        out.write_int(-2);
        out.write_float(1.0f);
        out.write_byte(0x9A);
        // A text is written as a 4-byte count of UTF-16 units, terminating zero included, followed
        // by the units.
        out.write_text("abc");  // three characters: count 4, then 8 bytes of UTF-16
        // One UTF-16 unit plus the terminating zero gives a count of 2.
        out.write_text(std::u16string_view(u"\u20AC"));
    }  // the destructor finishes the message
    EXPECT_EQ(Drain(q), (std::vector<uint8_t>{
                            0xFE, 0xFF, 0xFF, 0xFF,                          // -2
                            0x00, 0x00, 0x80, 0x3F,                          // 1.0f
                            0x9A,                                            // byte
                            0x04, 0x00, 0x00, 0x00,                          // count
                            0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00,  // "abc\0"
                            0x02, 0x00, 0x00, 0x00, 0xAC, 0x20, 0x00, 0x00,  // euro sign
                        }));
}

TEST(MessageStreamText, RoundTripsThroughTheQueue) {
    struct Case {
        const char* name;
        std::string utf8;
        int32_t units;     // count on the wire, terminating zero included
        std::string back;  // as read back into UTF-8
    };
    // The four-byte character needs a surrogate pair, so it and "!" take 4 units with the zero.
    // The embedded zero is kept because the count, not a zero unit, ends the text. Each malformed
    // UTF-8 sequence becomes one replacement character, which reads back as its three-byte UTF-8
    // form.
    const Case cases[] = {
        {"empty", "", 1, ""},
        {"ascii", "Cutoff", 7, "Cutoff"},
        {"two-byte",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         6,
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"three-byte",
         "\xE2\x82\xAC"
         "5",
         3,
         "\xE2\x82\xAC"
         "5"},
        {"surrogate pair", "\xF0\x9D\x84\x9E!", 4, "\xF0\x9D\x84\x9E!"},
        {"embedded zero", std::string("a\0b", 3), 4, std::string("a\0b", 3)},
        {"truncated sequence", "x\xC3", 3, "x\xEF\xBF\xBD"},
        {"overlong", "\xC0\xAF", 2, "\xEF\xBF\xBD"},
        {"encoded surrogate", "\xED\xA0\x80", 2, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lock_free_fifo q(256, kShortWaits);
        my_msg_que_output_stream out(q);
        // The same text is written twice so identical bytes can be read once as UTF-8 and once as
        // UTF-16.
        out.write_text(c.utf8);
        out.write_text(c.utf8);
        out.write_int(77);  // the field after the texts must still line up
        ASSERT_TRUE(out.finish());

        // Each text costs a 4-byte count plus two bytes per unit, and the int adds 4. For
        // "Cutoff", with 7 units, that is 2 * (4 + 14) + 4 = 40.
        EXPECT_EQ(q.ReadableBytes(), 2 * (4 + 2 * c.units) + 4);
        my_msg_que_input_stream in(q);
        // The stale contents check that read_text replaces the string instead of appending to it.
        std::string utf8 = "stale";
        EXPECT_TRUE(in.read_text(utf8));
        EXPECT_EQ(utf8, c.back);
        std::u16string utf16 = u"stale";
        EXPECT_TRUE(in.read_text(utf16));
        // The UTF-16 result holds the units without the terminating zero.
        EXPECT_EQ(static_cast<int32_t>(utf16.size()), c.units - 1);
        EXPECT_EQ(in.read_int(), 77);
        EXPECT_FALSE(in.failed());
    }
}

TEST(MessageStreamText, MalformedUtf16BecomesReplacementCharacters) {
    struct Case {
        const char* name;
        std::u16string units;
        std::string back;
    };
    // Each unpaired surrogate becomes one replacement character. In "two highs" only the first is
    // unpaired, and the second joins the low surrogate to form one four-byte UTF-8 character.
    const Case cases[] = {
        {"lone high", std::u16string{0xD834, u'a'},
         "\xEF\xBF\xBD"
         "a"},
        {"lone low", std::u16string{0xDD1E}, "\xEF\xBF\xBD"},
        {"high at end", std::u16string{u'a', 0xD834}, "a\xEF\xBF\xBD"},
        {"two highs", std::u16string{0xD834, 0xD834, 0xDD1E}, "\xEF\xBF\xBD\xF0\x9D\x84\x9E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lock_free_fifo q(64, kShortWaits);
        my_msg_que_output_stream out(q);
        out.write_text(std::u16string_view(c.units));
        ASSERT_TRUE(out.finish());
        my_msg_que_input_stream in(q);
        std::string utf8;
        EXPECT_TRUE(in.read_text(utf8));
        EXPECT_EQ(utf8, c.back);
    }
}

// A text whose count promises more units than arrive, or a negative count, reads as empty
// and fails instead of inventing characters.
TEST(MessageStreamText, ShortOrNegativeCountFails) {
    for (int32_t count : {5, -1}) {
        SCOPED_TRACE(count);
        lock_free_fifo q(64, kShortWaits);
        my_msg_que_output_stream out(q);
        // The count is written by hand as a plain int, so it can disagree with the two units of
        // raw bytes that follow.
        out.write_int(count);
        for (int b : {0x61, 0, 0x62, 0}) out.write_byte(static_cast<uint8_t>(b));  // two units only
        ASSERT_TRUE(out.finish());
        my_msg_que_input_stream in(q);
        std::u16string text = u"stale";
        EXPECT_FALSE(in.read_text(text));
        EXPECT_TRUE(text.empty());
    }
}

// Reading past the end of a message: the missing bytes read as zero, the stream reports it,
// and it does not wait again for later fields.
TEST(MessageStreamInput, ReadingPastTheMessageGivesZerosAndFails) {
    // The last two values, 40 tries of 5 ms, give a reader a wait of about 200 ms for bytes that
    // have not arrived.
    lock_free_fifo q(64, fifo_waits{0, milliseconds{0}, 40, milliseconds{5}});
    {
        my_msg_que_output_stream out(q);
        out.write_int(5);
        out.write_byte(9);
    }
    my_msg_que_input_stream in(q);
    EXPECT_EQ(in.read_int(), 5);
    // The message holds only five bytes, so this int gets 9 from the one remaining byte and zeros
    // for the three missing ones.
    EXPECT_EQ(in.read_int(), 9) << "one byte arrived, three are zero";
    EXPECT_TRUE(in.failed());
    // Once the stream has failed, later reads return zero at once. The 150 ms bound shows they do
    // not each wait another 200 ms.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(in.read_float(), 0.0f);
    std::u16string text;
    EXPECT_FALSE(in.read_text(text));
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds{150});  // one wait: 200 ms

    // clear() resets the failed state so the stream can read the next message normally.
    in.clear();
    { my_msg_que_output_stream(q).write_int(42); }
    EXPECT_EQ(in.read_int(), 42);
    EXPECT_FALSE(in.failed());
}

// A message that does not fit is dropped whole; what was queued before and what is queued
// after it arrive intact, so writer and reader stay in step.
TEST(MessageStreamFull, MessageThatDoesNotFitIsDroppedWhole) {
    lock_free_fifo q(20, kShortWaits);
    my_msg_que_output_stream first(q, 1, msg_id("ppc"));
    first.write_int(100);
    // The 20-byte queue holds 19 bytes. The 12-byte header and the 4-byte int leave 3 bytes free,
    // too few for another header.
    ASSERT_TRUE(first.finish());  // 16 of 19 bytes used

    my_msg_que_output_stream second(q, 2, msg_id("meta"));
    // The drop is known as soon as the header fails to fit, and ok() reports it before any payload
    // is written.
    EXPECT_FALSE(second.ok());
    second.write_int(200);  // ignored after the drop
    EXPECT_FALSE(second.finish());
    EXPECT_EQ(q.ReadableBytes(), 16);

    my_msg_que_input_stream in(q);
    // Read as raw ints, the message gives its handle, its id, payload length 4 and the payload.
    EXPECT_EQ(in.read_int(), 1);
    EXPECT_EQ(in.read_int(), msg_id("ppc"));
    EXPECT_EQ(in.read_int(), 4);
    EXPECT_EQ(in.read_int(), 100);
    EXPECT_TRUE(q.IsEmpty());

    my_msg_que_output_stream third(q, 3, msg_id("init"));
    third.write_int(300);
    ASSERT_TRUE(third.finish());
    EXPECT_EQ(in.read_int(), 3);
    EXPECT_EQ(in.read_int(), msg_id("init"));
    EXPECT_EQ(in.read_int(), 4);
    EXPECT_EQ(in.read_int(), 300);
    EXPECT_FALSE(in.failed());
}

TEST(MessageStreamFull, MessageLargerThanTheQueueIsDroppedWithoutWaiting) {
    // A 12-byte header plus 12 bytes of payload exceed the 19 bytes the queue can ever hold, so
    // finish() fails without using the default waits.
    lock_free_fifo q(20);  // default waits
    const auto start = std::chrono::steady_clock::now();
    my_msg_que_output_stream out(q, 1, msg_id("sdk"));
    for (int i = 0; i < 3; ++i) out.write_int(i);
    EXPECT_FALSE(out.finish());
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds{250});
    EXPECT_TRUE(q.IsEmpty());
}

TEST(MessageStreamFull, WriterWaitsWhileTheReaderMakesRoom) {
    lock_free_fifo q(20);  // default waits: up to 500 ms per byte
    my_msg_que_output_stream first(q, 1, msg_id("ppc"));
    first.write_int(100);
    ASSERT_TRUE(first.finish());

    std::vector<int32_t> got;
    // The reader starts after 30 ms, so the writer of the second message must wait for room. The
    // default waits are long enough for it to succeed.
    std::thread reader([&] {
        std::this_thread::sleep_for(milliseconds{30});
        my_msg_que_input_stream in(q);
        for (int i = 0; i < 8; ++i) {
            while (q.IsEmpty()) std::this_thread::yield();
            got.push_back(in.read_int());
        }
    });
    my_msg_que_output_stream second(q, 2, msg_id("lern"));
    second.write_int(200);
    EXPECT_TRUE(second.finish());
    reader.join();
    EXPECT_EQ(got, (std::vector<int32_t>{1, msg_id("ppc"), 4, 100, 2, msg_id("lern"), 4, 200}));
}

TEST(MessageStreamOutput, WritingAMessageAllocatesNothing) {
    lock_free_fifo q(256);
    // Counts heap allocations from here on, while a message with long and multi-byte texts is
    // written and its fixed-size fields are read.
    test::AllocationCounter counter;
    my_msg_que_output_stream out(q, 7, msg_id("meta"));
    out.write_int(1);
    out.write_float(0.5f);
    out.write_byte(2);
    out.write_text(
        "Resonance \xE2\x82\xAC \xF0\x9D\x84\x9E and a text too long for any small-string buffer");
    out.write_text(std::u16string_view(u"Level"));
    EXPECT_TRUE(out.finish());
    my_msg_que_input_stream in(q);
    EXPECT_EQ(in.read_int(), 7);
    EXPECT_EQ(in.read_int(), msg_id("meta"));
    in.read_int();  // payload length
    EXPECT_EQ(in.read_int(), 1);
    EXPECT_EQ(in.read_float(), 0.5f);
    EXPECT_EQ(in.read_byte(), 2);
    EXPECT_EQ(counter.count(), 0u);
}

// A receiver that reads less or more than its message's payload, or a message nobody
// receives, doesn't cost the messages after it.
TEST(MessageStreamDispatch, EachMessageIsReadFromItsOwnStart) {
    struct Case {
        const char* name;
        // The first message carries three ints. "reads more" asks for five, and "no receiver"
        // makes the callback ignore handle 1.
        int reads;  // ints the receiver of handle 1 reads (its message holds 3); -1: no receiver
    };
    const Case cases[] = {{"reads all", 3}, {"reads less", 1}, {"reads none", 0},
                          {"reads more", 5}, {"no receiver", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lock_free_fifo q(256, kShortWaits);
        {
            my_msg_que_output_stream out(q, 1, msg_id("ppc"));
            for (int i = 0; i < 3; ++i) out.write_int(10 + i);
        }
        {
            my_msg_que_output_stream out(q, 2, msg_id("meta"));
            out.write_int(99);
            out.write_text("next");
        }
        std::vector<int32_t> first;
        int32_t second = 0;
        std::string text;
        bool overran = false;
        // The callback's stream is bounded to that message's payload. Anything the callback leaves
        // unread is skipped before the next message. Reads past the payload return zero and set
        // failed.
        DispatchMessages(q, [&](int32_t handle, int32_t id, my_input_stream& in) {
            if (handle == 1 && c.reads >= 0) {
                EXPECT_EQ(id, msg_id("ppc"));
                for (int i = 0; i < c.reads; ++i) first.push_back(in.read_int());
                // The stream passed to the callback is a my_msg_que_input_stream, so its failed
                // flag shows whether the reads overran the payload.
                overran = static_cast<my_msg_que_input_stream&>(in).failed();
            } else if (handle == 2) {
                EXPECT_EQ(id, msg_id("meta"));
                second = in.read_int();
                EXPECT_TRUE(in.read_text(text));
            }
        });
        const int got = std::max(c.reads, 0);
        for (int i = 0; i < std::min(got, 3); ++i) EXPECT_EQ(first[static_cast<size_t>(i)], 10 + i);
        // Reads beyond the three payload ints give zero, and only "reads more" sets failed.
        for (int i = 3; i < got; ++i) EXPECT_EQ(first[static_cast<size_t>(i)], 0) << "past the end";
        EXPECT_EQ(overran, got > 3);
        EXPECT_EQ(second, 99);
        EXPECT_EQ(text, "next");
        EXPECT_TRUE(q.IsEmpty());
    }
}

// A header whose length claims more than the queue holds can only be damage: everything
// readable is dropped, and the next message written is read whole.
TEST(MessageStreamDispatch, ADamagedLengthDropsWhatIsQueuedOnly) {
    lock_free_fifo q(256, kShortWaits);
    // This header's length field claims more bytes than are queued after it.
    const uint8_t damaged[] = {1, 0, 0, 0, 0, 0x63, 0x70, 0x70, 0xFF, 0, 0, 0, 5, 0, 0, 0};
    q.Write(damaged, sizeof damaged);
    int delivered = 0;
    const auto count = [&](int32_t, int32_t, my_input_stream&) { ++delivered; };
    // Instead of delivering a short message, DispatchMessages discards all readable bytes.
    DispatchMessages(q, count);
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(q.IsEmpty());
    { my_msg_que_output_stream(q, 3, msg_id("init")).write_int(1); }
    DispatchMessages(q, count);
    EXPECT_EQ(delivered, 1);
}

// Texts for the audio thread are read into the room the string has: a longer text is cut
// after its last whole character, the fields after it still line up, nothing is allocated.
TEST(MessageStreamText, InPlaceReadingCutsAtTheRoomWithoutAllocating) {
    lock_free_fifo q(256, kShortWaits);
    std::string room;
    room.reserve(40);
    const size_t capacity = room.capacity();
    // reserve may grant more than 40, so the text is sized from the actual capacity. Three-byte
    // euro signs are added while the size stays within capacity + 2, which makes the text too
    // long. With a capacity of 40, it stops at 14 signs, 42 bytes.
    const std::string euros = [&] {
        std::string t;
        while (t.size() + 3 <= capacity + 2) t += "\xE2\x82\xAC";  // one more than fits
        return t;
    }();
    {
        my_msg_que_output_stream out(q);
        out.write_text("short \xC3\xA9");
        out.write_text(euros);
        out.write_int(77);
    }
    my_msg_que_input_stream in(q);
    test::AllocationCounter counter;
    EXPECT_TRUE(in.read_text_in_place(room));
    EXPECT_EQ(room, "short \xC3\xA9");
    // The text is cut after the last whole character that fits. With a capacity of 40, that is 13
    // signs, 39 bytes. The unread rest is skipped, so the int after it still lines up.
    EXPECT_TRUE(in.read_text_in_place(room));
    EXPECT_EQ(room.size() % 3, 0u) << "cut between characters";
    EXPECT_LE(room.size(), capacity);
    EXPECT_EQ(room, std::string_view(euros).substr(0, room.size()));
    EXPECT_LT(room.size(), euros.size());
    EXPECT_EQ(in.read_int(), 77);
    EXPECT_EQ(counter.count(), 0u);
    // No allocation and an unchanged capacity show the text was read into the string's existing
    // buffer.
    EXPECT_EQ(room.capacity(), capacity);
}

// One writer thread and one reader thread exchange messages of mixed kinds and sizes
// through a small queue that wraps and fills often; every message arrives once, in order,
// with its payload intact.
TEST(MessageStreamThreads, MixedMessagesArriveCompleteAndInOrder) {
    constexpr int kMessages = 200000;
    constexpr int32_t kIds[] = {msg_id("ppc"),  msg_id("CCID"), msg_id("lern"),
                                msg_id("meta"), msg_id("init"), msg_id("sdk")};
    // Generous waits so that a slow machine never drops a message.
    lock_free_fifo q(4096, fifo_waits{5000, milliseconds{1}, 5000, milliseconds{1}});

    // Texts of 0 to 22 letters, each followed by a two-byte character, so the text sizes vary.
    auto text_for = [](int i) {
        return std::string(static_cast<size_t>(i % 23), 'a' + i % 26) + "\xC3\xA9";
    };
    int dropped = 0;
    std::atomic<bool> writer_done{false};
    std::thread writer([&] {
        for (int i = 0; i < kMessages; ++i) {
            // Six kinds cycle by i % 6, each with its own id and payload shape. The header handle
            // is the message index, so the reader can check order.
            const int kind = i % 6;
            my_msg_que_output_stream out(q, i, kIds[kind]);
            switch (kind) {
                case 0:
                    out.write_float(static_cast<float>(i) * 0.25f);
                    break;
                case 1:
                    out.write_byte(static_cast<uint8_t>(i));
                    break;
                case 2:
                    break;
                case 3:
                    out.write_text(text_for(i));
                    break;
                case 4:
                    out.write_int(i % 97);
                    // Kind 4 writes a count of up to 96, then that many bytes.
                    for (int k = 0; k < i % 97; ++k) out.write_byte(static_cast<uint8_t>(i + k));
                    break;
                default:
                    out.write_int(i * 3);
                    out.write_int(-i);
                    break;
            }
            if (!out.finish()) ++dropped;
        }
        writer_done = true;
    });

    int received = 0;
    int first_bad = -1;
    my_msg_que_input_stream in(q);
    std::string text;
    text.reserve(64);
    // Reading stops at the first failed read or the first field that does not match what the
    // writer produced for that index.
    while (received < kMessages && !in.failed()) {
        if (q.IsEmpty()) {
            std::this_thread::yield();
            continue;
        }
        const int i = received++;
        const int kind = i % 6;
        // The header must carry a handle equal to the index, the kind's id, and a payload length
        // that is not negative.
        bool ok = in.read_int() == i && in.read_int() == kIds[kind] && in.read_int() >= 0;
        switch (kind) {
            case 0:
                ok = ok && in.read_float() == static_cast<float>(i) * 0.25f;
                break;
            case 1:
                ok = ok && in.read_byte() == static_cast<uint8_t>(i);
                break;
            case 2:
                break;
            case 3:
                ok = ok && in.read_text(text) && text == text_for(i);
                break;
            case 4: {
                const int n = in.read_int();
                ok = ok && n == i % 97;
                for (int k = 0; ok && k < n; ++k)
                    ok = in.read_byte() == static_cast<uint8_t>(i + k);
                break;
            }
            default:
                ok = ok && in.read_int() == i * 3 && in.read_int() == -i;
                break;
        }
        if (!ok) {
            first_bad = i;
            break;
        }
    }
    while (!writer_done) q.Skip(q.ReadableBytes());  // after a fault, let the writer finish
    // If the reader stopped early, the loop above discards everything queued until the writer is
    // done. The writer therefore never waits on a full queue, and join returns.
    writer.join();
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(first_bad, -1);
    EXPECT_EQ(received, kMessages);
    EXPECT_FALSE(in.failed());
    EXPECT_TRUE(q.IsEmpty()) << "nothing beyond the last message";
}

}  // namespace
}  // namespace md
