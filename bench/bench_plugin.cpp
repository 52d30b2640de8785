// The plug-in as a host calls it: the cost of one process call of a stereo pass-through
// patch against a plain copy of the same buffers (counter ratio_to_copy, goal at most 3),
// and of an instrument patch that is waiting for notes (counter ns_per_call, which should be
// next to nothing because every unit sleeps).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/bench_main.h"
#include "bench_effect.h"
#include "support/test_patches.h"

namespace md {
namespace {

constexpr int kBlock = 512;

struct StereoBuffers {
    std::vector<float> in_l = std::vector<float>(kBlock, 0.25f);
    std::vector<float> in_r = std::vector<float>(kBlock, -0.25f);
    std::vector<float> out_l = std::vector<float>(kBlock);
    std::vector<float> out_r = std::vector<float>(kBlock);
    float* in[2] = {in_l.data(), in_r.data()};
    float* out[2] = {out_l.data(), out_r.data()};
};

using Clock = std::chrono::steady_clock;

void BM_PassThroughVersusCopy(benchmark::State& state) {
    bench::Effect effect(test::StereoThroughPatch(), kBlock);
    if (!effect.ok()) {
        state.SkipWithError("the patch did not load");
        return;
    }
    StereoBuffers b;
    for (int i = 0; i < kBlock; ++i)
        b.in_l[static_cast<size_t>(i)] = 0.001f * static_cast<float>(i);
    constexpr int kCalls = 64;
    double plugin_ns = 0;
    double copy_ns = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int k = 0; k < kCalls; ++k) effect.Process(b.in, b.out, kBlock);
        auto t1 = Clock::now();
        for (int k = 0; k < kCalls; ++k) {
            for (int c = 0; c < 2; ++c) {
                std::memcpy(b.out[c], b.in[c], kBlock * sizeof(float));
                benchmark::ClobberMemory();
            }
        }
        auto t2 = Clock::now();
        plugin_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        copy_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        benchmark::DoNotOptimize(b.out_l.data());
    }
    const double calls = static_cast<double>(state.iterations()) * kCalls;
    state.counters["plugin_ns_per_call"] = plugin_ns / calls;
    state.counters["copy_ns_per_call"] = copy_ns / calls;
    state.counters["ratio_to_copy"] = copy_ns > 0 ? plugin_ns / copy_ns : 0.0;
}

// The README's instrument, 16 voices, waiting for its first note.
void BM_InstrumentWithoutNotes(benchmark::State& state) {
    bench::Effect effect(test::SubtractivePatch(16, 2), kBlock);
    if (!effect.ok()) {
        state.SkipWithError("the patch did not load");
        return;
    }
    StereoBuffers b;
    for (int k = 0; k < 16; ++k) effect.Process(b.in, b.out, kBlock);  // settle into sleep
    for (auto _ : state) {
        effect.Process(b.in, b.out, kBlock);
        benchmark::DoNotOptimize(b.out_l.data());
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace
}  // namespace md

BENCHMARK(md::BM_PassThroughVersusCopy);
BENCHMARK(md::BM_InstrumentWithoutNotes);
MD_BENCHMARK_MAIN()
