// The cost of some modules measured as a difference: an engine with them and the same engine
// without them each process a host block per iteration, timed side by side, so that what both
// share (the sources, the engine's own work) cancels out.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "support/offline_engine.h"

namespace md::bench {

// Runs the benchmark loop and answers the extra time of `with` in ns per sample of one of its
// `copies` modules (never below 0). `after_each(with)` runs after each pair of blocks, untimed.
template <class AfterEach>
double NsPerSampleOfDifference(benchmark::State& state, test::OfflineEngine& with,
                               test::OfflineEngine& without, int host_block, int copies,
                               AfterEach after_each) {
    using Clock = std::chrono::steady_clock;
    Clock::duration t_with{}, t_without{};
    for (auto _ : state) {
        const auto a = Clock::now();
        with.app().Process(host_block);
        const auto b = Clock::now();
        without.app().Process(host_block);
        const auto c = Clock::now();
        t_with += b - a;
        t_without += c - b;
        after_each(with);
    }
    const double samples = static_cast<double>(state.iterations()) * host_block * copies;
    const double ns = std::chrono::duration<double, std::nano>(t_with - t_without).count();
    return std::max(0.0, ns / samples);
}

}  // namespace md::bench
