// The shared table registry, and the shared tables of the oscillators measured directly:
// pitch conversion at its limits and the interpolation kernel.
#include "modules/lookup_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "modules/osc_pitch.h"
#include "modules/sinc_interpolation.h"
#include "sound_test_rig.h"

namespace md {
namespace {

TEST(SharedLookupTable, IsFoundByNameAndKeyAndFilledOnce) {
    auto* a = static_cast<ULookup*>(CreateSharedLookupTable("test table a", 44100, kLookupFloat));
    ASSERT_FALSE(a->filled);
    a->Resize(514);
    for (int i = 0; i < 514; ++i) a->data()[i] = static_cast<float>(i);
    a->filled = true;
    const float* data = a->data();

    // The same name and key: the same filled table, untouched.
    EXPECT_EQ(CreateSharedLookupTable("test table a", 44100, kLookupFloat), a);
    EXPECT_TRUE(a->filled);
    EXPECT_EQ(a->data(), data);
    // Another key (another sample rate) is another table: the first one stays valid for
    // whoever reads it.
    auto* b = CreateSharedLookupTable("test table a", 48000, kLookupFloat);
    EXPECT_NE(b, a);
    EXPECT_FALSE(b->filled);
    b->filled = true;
    EXPECT_EQ(a->data(), data);
    EXPECT_FLOAT_EQ(a->Lookup(0.5f), 256.0f);
    // Names are exact and kinds separate.
    EXPECT_NE(CreateSharedLookupTable("Test table a", 44100, kLookupFloat), a);
    EXPECT_NE(dynamic_cast<ULookup_Integer*>(
                  CreateSharedLookupTable("test table a", 44100, kLookupInteger)),
              nullptr);
}

TEST(SharedLookupTable, TwoThreadsStartingAtOnceFillATableOnce) {
    std::atomic<int> fills{0};
    std::atomic<bool> go{false};
    std::vector<const ULookup*> seen(8);
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k) {
        threads.emplace_back([&, k] {
            while (!go) std::this_thread::yield();
            seen[k] = SharedTable<ULookup>("test table raced", -1, [&](ULookup& t) {
                ++fills;
                t.Resize(514);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a slow fill
                for (int i = 0; i < 514; ++i) t.data()[i] = 1.0f;
            });
            // Whoever returns sees the whole table.
            EXPECT_TRUE(seen[k]->filled);
            EXPECT_EQ(seen[k]->data()[513], 1.0f);
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(fills.load(), 1);
    for (const ULookup* t : seen) EXPECT_EQ(t, seen[0]);
}

TEST(SharedLookupTable, ReadsInterpolateAndStayInsideTheTable) {
    const ULookup* t = SharedTable<ULookup>("test table ramp", -1, [](ULookup& t) {
        t.Resize(514);
        for (int i = 0; i < 514; ++i) t.data()[i] = static_cast<float>(i) * 2.0f;
    });
    EXPECT_FLOAT_EQ(t->Lookup(0.25f + 0.5f / 512), 257.0f);
    EXPECT_FLOAT_EQ(t->Lookup(1.0f), 1024.0f);
    EXPECT_FLOAT_EQ(t->Lookup(-3.0f), 0.0f);
    EXPECT_FLOAT_EQ(t->Lookup(50.0f), 1026.0f);
    EXPECT_FLOAT_EQ(t->Lookup(std::nanf("")), 0.0f);
}

TEST(OscPitch, ConvertsAndSaturatesAtTheEnds) {
    PitchConverter p;
    p.Init(44100.0f);
    const auto hz = [](uint32_t inc) { return inc * 44100.0 / 4294967296.0; };
    // Within the rounding of a float pitch and of a 32-bit increment.
    EXPECT_NEAR(hz(p.Octave(0.5f)), 440.0, 440.0 * 1e-6);
    EXPECT_NEAR(hz(p.Octave(0.6f)), 880.0, 880.0 * 1e-6);
    EXPECT_NEAR(hz(p.Octave(-0.5f)), 0.4296875, 0.4296875 * 1e-4);
    EXPECT_EQ(p.Octave(2.0f), 0xFFFFFFFFu);  // 20 V: far above any table
    EXPECT_EQ(p.Octave(1e30f), 0xFFFFFFFFu);
    EXPECT_EQ(p.Octave(-1e30f), 0u);
    EXPECT_EQ(p.Octave(std::nanf("")), 0u);
    EXPECT_NEAR(hz(p.Khz(0.1f)), 1000.0, 1e-4);
    EXPECT_EQ(p.Khz(100.0f), 0x80000000u);  // half the sample rate
    EXPECT_EQ(p.Khz(-0.1f), 0u);
    EXPECT_EQ(p.Khz(std::nanf("")), 0u);
    // Monotonic across octave boundaries.
    uint32_t last = 0;
    for (float x = -0.3f; x < 0.95f; x += 0.0007f) {
        const uint32_t inc = p.Octave(x);
        ASSERT_GE(inc, last) << x;
        last = inc;
    }
}

TEST(SineCInterpolation, RowsSumToOneAndRebuildASineBetweenSamples) {
    const ULookup* t = SineCInterpolationTable();
    ASSERT_EQ(t->size, 320);
    const float* d = t->data();
    for (int r = 0; r <= 32; ++r) {
        double sum = 0.0;
        for (int j = 0; j < 8; ++j) sum += d[8 * r + j];
        EXPECT_NEAR(sum, 1.0, 1e-6) << r;
    }
    EXPECT_NEAR(d[3], 1.0f, 0.01f);  // the sample itself, at fraction 0
    // A sine at a twentieth of the rate, read at every 1/32 between two samples.
    const auto x = [](double n) { return std::sin(2.0 * std::numbers::pi * n / 20.0); };
    for (int i = 0; i <= 32; ++i) {
        const int n = 100;
        double y = 0.0;
        for (int j = 0; j < 8; ++j) y += d[8 * i + j] * x(n - 3 + j);
        EXPECT_NEAR(y, x(n + i / 32.0), 0.01) << i;
    }
}

}  // namespace
}  // namespace md
