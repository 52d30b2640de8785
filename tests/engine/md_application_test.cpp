/*
 * Tests the idle step of MdApplication, where work queued for the GUI is delivered. Refresh
 * requests for one object merge until Idle serves them. Texts queued for the GUI are held in fixed
 * slots and shown oldest first. Messages on the DSP queue go to the ui_msg_target whose handle
 * they carry. Meter stands in for a GUI object on both paths, and SendText writes into the same
 * queue the audio side uses.
 */
#include "engine/md_application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/ui_msg_target.h"
#include "engine/message_stream.h"
#include "support/message_capture.h"

namespace md {
namespace {

// A GUI-side object: counts its refreshes and logs the texts it is sent.
class Meter : public ui_msg_target, public Refreshable {
public:
    int refreshes = 0;
    std::vector<std::string> texts;
    void OnRefresh() override { ++refreshes; }
    // Reads the one text each message carries and ignores the message id.
    void OnUiMessage(int32_t, my_input_stream* in) override {
        std::string t;
        in->read_text(t);
        texts.push_back(t);
    }
};

// The stream's destructor finishes the message when this function returns, so the whole message is
// on the queue before the next Idle.
void SendText(MdApplication& app, int32_t handle, const char* text) {
    my_msg_que_output_stream out(app.dsp_queue(), handle, msg_id("txt"));
    out.write_text(text);
}

TEST(MdApplicationRefresh, TwoRequestsBeforeAnIdleStepCauseOneRefresh) {
    MdApplication app;
    Meter meter;
    // Both requests are pending at once, so the first Idle serves them with one refresh and the
    // second Idle has nothing to serve.
    app.RequestRefresh(&meter);
    app.RequestRefresh(&meter);
    app.Idle();
    EXPECT_EQ(meter.refreshes, 1);
    app.Idle();
    EXPECT_EQ(meter.refreshes, 1);
    app.RequestRefresh(&meter);  // served, so it may ask again
    app.Idle();
    EXPECT_EQ(meter.refreshes, 2);
}

TEST(MdApplicationMessages, QueuedTextsAreShownAtTheIdleStepOldestFirst) {
    test::MessageCapture capture;
    MdApplication app;
    app.QueueMessageForGui("first");
    // This text is longer than a slot, so the idle step shows only its first kMessageLength - 1
    // characters.
    app.QueueMessageForGui(std::string(2000, 'x'));  // cut to fit its slot
    EXPECT_TRUE(capture.texts().empty());
    app.Idle();
    ASSERT_EQ(capture.texts().size(), 2u);
    EXPECT_EQ(capture.texts()[0], "first");
    EXPECT_EQ(capture.texts()[1], std::string(MdApplication::kMessageLength - 1, 'x'));
    app.Idle();
    EXPECT_EQ(capture.texts().size(), 2u);
}

// A burst from the audio thread beyond the fixed slots is not lost without a word: the idle
// step says how many texts were left out. Every message it shows names the patch.
TEST(MdApplicationMessages, TextsBeyondTheSlotsAreCountedAndNamedByTheIdleStep) {
    test::MessageCapture capture;
    MdApplication app;
    app.set_patch_name("Burst");
    constexpr int kExtra = 5;
    // The first kMessageSlots texts fill the slots and the kExtra texts beyond them are only
    // counted. Idle then shows kMessageSlots texts plus one line from DroppedMessagesText(5).
    for (int i = 0; i < MdApplication::kMessageSlots + kExtra; ++i) {
        app.QueueMessageForGui("text " + std::to_string(i));
    }
    app.Idle();
    ASSERT_EQ(capture.texts().size(), MdApplication::kMessageSlots + 1u);
    EXPECT_EQ(capture.texts()[0], "text 0");
    EXPECT_EQ(capture.texts().back(), MdApplication::DroppedMessagesText(kExtra));
    for (const auto& m : capture.messages()) EXPECT_EQ(m.patch, "Burst");
    app.Idle();
    // The dropped count is reported once and then cleared.
    EXPECT_EQ(capture.texts().size(), MdApplication::kMessageSlots + 1u) << "said once";
}

TEST(MdApplicationDspQueue, MessagesReachTheObjectOfTheirHandle) {
    MdApplication app;
    Meter a, b;
    SendText(app, a.handle(), "to a");
    SendText(app, b.handle(), "to b");
    app.Idle();
    EXPECT_EQ(a.texts, std::vector<std::string>{"to a"});
    EXPECT_EQ(b.texts, std::vector<std::string>{"to b"});
}

TEST(MdApplicationDspQueue, HandleOfAnObjectThatIsGoneIsDroppedSafely) {
    MdApplication app;
    Meter a;
    int32_t stale = 0;
    {
        Meter gone;
        stale = gone.handle();
    }
    // Destroying the target retires its handle, so the stale message finds no receiver. Idle still
    // consumes it, which leaves the queue empty, and a later message to a live handle arrives.
    EXPECT_EQ(ui_msg_target::FromHandle(stale), nullptr);
    SendText(app, stale, "lost");
    app.Idle();
    EXPECT_TRUE(app.dsp_queue().IsEmpty());
    SendText(app, a.handle(), "kept");
    app.Idle();
    EXPECT_EQ(a.texts, std::vector<std::string>{"kept"});
}

TEST(MdApplicationDspQueue, AFullQueueDropsWholeMessagesWithoutWaiting) {
    MdApplication app;
    Meter a;
    const std::string big(1000, 'y');  // 8 + 4 + 2002 bytes a message
    int sent = 0;
    for (int i = 0; i < 10; ++i) {
        my_msg_que_output_stream out(app.dsp_queue(), a.handle(), msg_id("txt"));
        out.write_text(big);
        // finish() returns false for a message the full queue cannot take and does not wait for a
        // reader. No partial message is left behind, so every text Idle delivers is whole.
        if (out.finish()) ++sent;
    }
    EXPECT_EQ(sent, (MdApplication::kDspQueueCapacity - 1) / 2014);
    app.Idle();
    EXPECT_EQ(static_cast<int>(a.texts.size()), sent);
    for (const auto& t : a.texts) EXPECT_EQ(t, big);
}

}  // namespace
}  // namespace md
