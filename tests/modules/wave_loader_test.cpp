// The loader's hand-over between the GUI thread, which loads and offers results, and the audio
// thread, which takes the one for the name it waits for and keeps using it: run on two real
// threads (under ThreadSanitizer in CI, AddressSanitizer catching a result freed while in use).

#include "modules/wave_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "modules/wave_player.h"

namespace md {
namespace {

TEST(WaveLoaderThreads, ATakenResultStaysValidWhileNewerOnesComeAndGo) {
    // A unit without an engine or a document: every load fails, which still makes a result
    // (the name, no audio) to hand over.
    ug_wave_player unit;
    WaveLoader loader;
    const int inbox = loader.Join(unit);
    const WaveLoader::Result* first = loader.LoadNow(inbox, "x");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "x");
    EXPECT_EQ(first->audio, nullptr);

    constexpr int kDeliveries = 20000;
    std::atomic<bool> done{false};
    std::thread gui([&] {
        // Names alternate, so every result is a fresh load and the old ones are freed.
        for (int i = 0; i < kDeliveries; ++i) loader.Deliver(inbox, i % 2 != 0 ? "x" : "y");
        done.store(true, std::memory_order_release);
    });
    const WaveLoader::Result* in_use = first;
    int taken = 0;
    int wrong = 0;
    while (!done.load(std::memory_order_acquire)) {
        if (const WaveLoader::Result* r = loader.Take(inbox, "x")) {
            in_use = r;
            ++taken;
        }
        // The result in use is read all the while; it must not be freed under us.
        if (in_use->name != "x") ++wrong;
    }
    gui.join();
    // The last delivery is an "x": taken in the loop, or now.
    if (const WaveLoader::Result* r = loader.Take(inbox, "x")) {
        in_use = r;
        ++taken;
    }
    EXPECT_GT(taken, 0);
    EXPECT_EQ(in_use->name, "x");
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace md
