// A GUI thread and an audio thread exchange a million messages of mixed sizes through both
// byte queues, the way the plug-in uses them: the GUI writes into the engine's queue and
// sends, the engine's Run drains it into a registered unit; that unit writes into the
// application's queue while it processes, and the application's idle step drains it into
// the document object found by handle. Every payload carries its sequence number and a
// checksum, and its contents follow from the sequence number, so anything lost, duplicated,
// reordered or damaged shows. Built under ThreadSanitizer this also checks the queues'
// memory ordering and the engine's pending flags.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "document/ui_msg_target.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/message_stream.h"
#include "engine/test_units.h"
#include "engine/ug_base.h"
#include "support/allocation_counter.h"

namespace md {
namespace {

using test::MakeUnit;

constexpr int kPerDirection = 500'000;
constexpr int kHostBlock = 512;
constexpr int kMaxTextPoints = 300;  // worst case 600 UTF-16 units: well inside either queue
constexpr int32_t kIds[] = {msg_id("ppc"),  msg_id("CCID"), msg_id("lern"),
                            msg_id("meta"), msg_id("init"), msg_id("sdk")};
// Each direction has its own message contents.
constexpr uint32_t kGuiToDsp = 0x1234567u;
constexpr uint32_t kDspToGui = 0x7654321u;

uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    return x ^ (x >> 16);
}

// Texts of 0 to kMaxTextPoints code points, from one to four UTF-8 bytes each (the last
// needs a UTF-16 surrogate pair). Written into `buffer`, so no allocation.
std::string_view MakeText(uint32_t r, std::array<char, kMaxTextPoints * 4>& buffer) {
    static constexpr std::string_view kPieces[] = {
        "a", "Q", "7", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E"};
    // Mostly short texts, now and then a long one.
    const int points =
        static_cast<int>(r % 8 == 0 ? (r >> 3) % (kMaxTextPoints + 1) : (r >> 3) % 24);
    size_t n = 0;
    for (int i = 0; i < points; ++i) {
        const std::string_view piece =
            kPieces[Mix(r + static_cast<uint32_t>(i)) % std::size(kPieces)];
        std::memcpy(buffer.data() + n, piece.data(), piece.size());
        n += piece.size();
    }
    return {buffer.data(), n};
}

int32_t MessageId(uint32_t direction, int seq) {
    return kIds[(Mix(static_cast<uint32_t>(seq) ^ direction) >> 8) % std::size(kIds)];
}

// The payload fields of message number `seq`, through `sink`. The payload starts with the
// sequence number; the sink ends it with a checksum.
template <class Sink>
void Payload(uint32_t direction, int seq, Sink& sink) {
    const uint32_t r = Mix(static_cast<uint32_t>(seq) ^ direction);
    const uint32_t r2 = Mix(r);
    sink.Int(seq);
    switch (r % 5) {
        case 0:
            sink.Int(static_cast<int32_t>(r2));
            break;
        case 1:
            sink.Float(static_cast<float>(static_cast<int32_t>(r2)) / 4096.0f);
            break;
        case 2: {
            const int n = static_cast<int>(r2 % 64);
            sink.Byte(static_cast<uint8_t>(n));
            for (int k = 0; k < n; ++k) sink.Byte(static_cast<uint8_t>(r2 >> (k % 24)));
            break;
        }
        case 3:
            sink.Text(r2);
            break;
        default:
            sink.Int(static_cast<int32_t>(r2));
            sink.Float(static_cast<float>(r2 % 1000) * 0.125f);
            sink.Byte(static_cast<uint8_t>(r2));
            sink.Text(r2 >> 4);
            break;
    }
}

// FNV-1a over the fields as sent or as received.
struct Checksum {
    uint32_t value = 2166136261u;
    void Add(const void* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            value = (value ^ static_cast<const uint8_t*>(bytes)[i]) * 16777619u;
        }
    }
};

// Writes the fields into a stream, then the checksum.
class WriteSink {
public:
    explicit WriteSink(my_output_stream& out) : out_(out) {}
    void Int(int32_t v) {
        out_.write_int(v);
        sum_.Add(&v, sizeof v);
    }
    void Float(float v) {
        out_.write_float(v);
        sum_.Add(&v, sizeof v);
    }
    void Byte(uint8_t v) {
        out_.write_byte(v);
        sum_.Add(&v, 1);
    }
    void Text(uint32_t r) {
        const std::string_view t = MakeText(r, text_);
        out_.write_text(t);
        sum_.Add(t.data(), t.size());
    }
    void Finish() { out_.write_int(static_cast<int32_t>(sum_.value)); }

private:
    my_output_stream& out_;
    Checksum sum_;
    std::array<char, kMaxTextPoints * 4> text_;
};

// Reads the fields a message should have and compares each with what was expected, and the
// checksum with one over what arrived.
class CheckSink {
public:
    CheckSink(my_input_stream& in, std::string& scratch) : in_(in), scratch_(scratch) {}
    void Int(int32_t v) {
        const int32_t got = in_.read_int();
        ok_ = ok_ && got == v;
        sum_.Add(&got, sizeof got);
    }
    void Float(float v) {
        const float got = in_.read_float();
        ok_ = ok_ && std::bit_cast<uint32_t>(got) == std::bit_cast<uint32_t>(v);
        sum_.Add(&got, sizeof got);
    }
    void Byte(uint8_t v) {
        const uint8_t got = in_.read_byte();
        ok_ = ok_ && got == v;
        sum_.Add(&got, 1);
    }
    void Text(uint32_t r) {
        const bool whole = in_.read_text(scratch_);
        ok_ = ok_ && whole && scratch_ == MakeText(r, text_);
        sum_.Add(scratch_.data(), scratch_.size());
    }
    bool Finish() {
        const auto sent_sum = static_cast<uint32_t>(in_.read_int());
        return ok_ && sent_sum == sum_.value;
    }

private:
    my_input_stream& in_;
    std::string& scratch_;
    Checksum sum_;
    bool ok_ = true;
    std::array<char, kMaxTextPoints * 4> text_;
};

// Writes message `seq` into `queue`; false when the queue refused it (nothing of it was
// published, so it is sent again later).
bool Send(lock_free_fifo& queue, int32_t handle, uint32_t direction, int seq) {
    my_msg_que_output_stream out(queue, handle, MessageId(direction, seq));
    WriteSink sink(out);
    Payload(direction, seq, sink);
    sink.Finish();
    return out.finish();
}

// Counts the bytes a message takes in a queue.
class ByteCount final : public my_output_stream {
public:
    void write(const void*, int count) override { bytes += count; }
    int bytes = 0;
};

int MessageBytes(uint32_t direction, int seq) {
    ByteCount count;
    WriteSink sink(count);
    Payload(direction, seq, sink);
    sink.Finish();
    return 8 + count.bytes;  // with the handle and the id
}

// One side's receiving end: checks each message against the one expected next. Used on
// the receiving thread only; `received` is also read by the other thread.
class Receiver {
public:
    explicit Receiver(uint32_t direction) : direction_(direction) {
        scratch_.reserve(kMaxTextPoints * 4 + 16);  // text reads then never allocate
    }

    void Receive(int32_t id, my_input_stream& in) {
        const int seq = next_++;
        CheckSink sink(in, scratch_);
        Payload(direction_, seq, sink);
        if (!sink.Finish() || id != MessageId(direction_, seq)) {
            if (bad_ == 0) first_bad_ = seq;
            ++bad_;
        }
        received.store(next_, std::memory_order_release);
    }

    std::atomic<int> received{0};
    int bad() const { return bad_; }
    int first_bad() const { return first_bad_; }

private:
    const uint32_t direction_;
    int next_ = 0;
    int bad_ = 0;
    int first_bad_ = -1;
    std::string scratch_;
};

// The document object: receives the DSP side's messages and its refresh requests.
class GuiSide : public ui_msg_target, public Refreshable {
public:
    void OnUiMessage(int32_t id, my_input_stream* stream) override {
        from_dsp.Receive(id, *stream);
    }
    void OnRefresh() override { ++refreshes; }

    Receiver from_dsp{kDspToGui};
    int refreshes = 0;
};

// The unit built for it: receives the GUI's messages and, while it processes, writes its
// own to the GUI until the queue refuses one (it tries again in the next slice).
class DspSide : public ug_base {
public:
    std::unique_ptr<ug_base> CreateInstance() const override { return std::make_unique<DspSide>(); }
    void Open() override {
        ug_base::Open();
        SetProcess(&DspSide::Talk);
    }
    void OnGuiMessage(int32_t id, my_input_stream* stream) override {
        from_gui.Receive(id, *stream);
    }
    void Talk(int, int) {
        while (sent < kPerDirection && Send(app->dsp_queue(), gui_handle, kDspToGui, sent)) {
            ++sent;
        }
        app->RequestRefresh(gui);
        ++refresh_requests;
    }

    MdApplication* app = nullptr;
    GuiSide* gui = nullptr;
    int32_t gui_handle = 0;
    int sent = 0;
    uint64_t refresh_requests = 0;  // one per slice: billions when the GUI thread is slow
    Receiver from_gui{kGuiToDsp};
};

TEST(QueueThreads, MixedMessagesCrossBothQueuesWholeOnceAndInOrder) {
    MdApplication app;
    MdAudioMaster engine(&app, MdAudioMaster::SubBlockLength(kHostBlock));
    GuiSide gui;
    auto dsp = MakeUnit<DspSide>(engine, 0);
    dsp->app = &app;
    dsp->gui = &gui;
    dsp->gui_handle = gui.handle();
    engine.RegisterTarget(gui.handle(), dsp.get());
    dsp->Open();
    engine.running = true;  // sends are drained by Run from now on, not on the GUI thread

    std::atomic<bool> quit{false};
    size_t audio_allocations = 0;
    std::thread audio([&] {
        engine.Run(0);  // the first run stocks the thread's event blocks
        test::AllocationCounter counter;
        while (!quit.load(std::memory_order_acquire)) engine.Run(kHostBlock);
        audio_allocations = counter.count();
    });

    // The GUI thread: sends messages one by one, with an idle step after every few. A
    // writer facing a full queue sleeps 10 ms at a time, which would make this test take
    // minutes, so the GUI writes only what the queue has room for: the bytes of the
    // messages it sent that the unit has not yet received.
    std::vector<int64_t> bytes_before(kPerDirection + 1, 0);  // of messages 0 to seq - 1
    for (int seq = 0; seq < kPerDirection; ++seq) {
        bytes_before[seq + 1] = bytes_before[seq] + MessageBytes(kGuiToDsp, seq);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int gui_sent = 0;
    bool timed_out = false;
    while (dsp->from_gui.received.load(std::memory_order_acquire) < kPerDirection ||
           gui.from_dsp.received.load(std::memory_order_acquire) < kPerDirection) {
        for (int k = 0; k < 64 && gui_sent < kPerDirection; ++k) {
            const int delivered = dsp->from_gui.received.load(std::memory_order_acquire);
            if (bytes_before[gui_sent + 1] - bytes_before[delivered] >= ui_to_dsp_que::kCapacity) {
                break;
            }
            if (!Send(engine.gui_queue(), gui.handle(), kGuiToDsp, gui_sent)) break;
            ++gui_sent;
            engine.gui_queue().Send();
        }
        app.Idle();
        if (std::chrono::steady_clock::now() > deadline) {
            timed_out = true;
            break;
        }
    }
    quit.store(true, std::memory_order_release);
    audio.join();

    // Both threads are done: one more block and idle step must bring nothing more.
    engine.gui_queue().Send();
    engine.Run(kHostBlock);
    app.Idle();
    engine.running = false;

    EXPECT_FALSE(timed_out) << "GUI sent " << gui_sent << ", DSP got "
                            << dsp->from_gui.received.load() << "; DSP sent " << dsp->sent
                            << ", GUI got " << gui.from_dsp.received.load();
    EXPECT_EQ(dsp->from_gui.received.load(), kPerDirection);
    EXPECT_EQ(dsp->from_gui.bad(), 0)
        << "first bad GUI-to-DSP message " << dsp->from_gui.first_bad();
    EXPECT_EQ(gui.from_dsp.received.load(), kPerDirection);
    EXPECT_EQ(gui.from_dsp.bad(), 0) << "first bad DSP-to-GUI message " << gui.from_dsp.first_bad();
    // Refreshes were asked for all along and are served, but coalesce.
    EXPECT_GT(gui.refreshes, 0);
    EXPECT_LE(static_cast<uint64_t>(gui.refreshes), dsp->refresh_requests);
    EXPECT_EQ(audio_allocations, 0u);
}

}  // namespace
}  // namespace md
