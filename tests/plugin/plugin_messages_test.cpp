// The plug-in's messages name their patch: each instance labels what it shows during the
// host's calls, also when two instances run on two host threads at once, and the patch's
// load names the library before the patch's own name is known.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "support/message_capture.h"
#include "support/test_patches.h"
#include "support/vst_test_host.h"

namespace md::test {
namespace {

// A chunk the plug-in can't read: it says so in a message and keeps its patch.
void SetDamagedChunk(EffectUnderTest& e) {
    uint8_t garbage[4] = {1, 2, 3, 4};
    e.Dispatch(vst::effSetChunk, 0, sizeof garbage, garbage);
}

TEST(PluginMessages, EachInstanceNamesItsPatch) {
    TestHost host;
    EffectUnderTest a(StereoThroughPatch({}, "Alpha"));
    EffectUnderTest b(StereoThroughPatch({}, "Beta"));
    ASSERT_TRUE(a.ok() && b.ok());
    MessageCapture messages;
    SetDamagedChunk(a);
    SetDamagedChunk(b);
    SetDamagedChunk(a);
    ASSERT_EQ(messages.messages().size(), 3u);
    EXPECT_EQ(messages.messages()[0].patch, "Alpha");
    EXPECT_EQ(messages.messages()[1].patch, "Beta");
    EXPECT_EQ(messages.messages()[2].patch, "Alpha");
    // Outside the host's calls no patch is named.
    platform::ShowMessage("between calls");
    EXPECT_EQ(messages.messages()[3].patch, "");
}

TEST(PluginMessagesThreads, TwoInstancesOnTwoThreadsEachNameTheirOwn) {
    TestHost host;
    EffectUnderTest a(StereoThroughPatch({}, "Alpha"));
    EffectUnderTest b(StereoThroughPatch({}, "Beta"));
    ASSERT_TRUE(a.ok() && b.ok());
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> seen;  // (thread, patch)
    // A plain pointer: a thread_local string would outlive the test in the
    // leak checker's eyes when the threads' storage is reclaimed late.
    thread_local const char* who = "";
    const platform::MessageSink previous =
        platform::SetMessageSink([&](const platform::Message& m) {
            std::lock_guard lock(mutex);
            seen.emplace_back(who, m.patch);
            return platform::MessageResult::Ok;
        });
    constexpr int kEach = 200;
    const auto run = [&](EffectUnderTest& e, const char* name) {
        who = name;
        for (int i = 0; i < kEach; ++i) SetDamagedChunk(e);
    };
    std::thread ta(run, std::ref(a), "Alpha");
    std::thread tb(run, std::ref(b), "Beta");
    ta.join();
    tb.join();
    platform::SetMessageSink(previous);
    ASSERT_EQ(seen.size(), 2u * kEach);
    for (const auto& [thread, patch] : seen) EXPECT_EQ(thread, patch);
}

}  // namespace
}  // namespace md::test
