// "automation": the README's example instrument (examples/poly_synth.txt) played as a host
// plays it (blocks of 512 at 44.1 kHz) with all 16 voices sounding: chords of 16 keys, a new
// one every second, for 120 s. Once as it is, once with the host automating its "Cutoff"
// control every block from the audio thread (a slow sweep), as a host plays back automation.
//
// Each is rendered five times, alternately, and the fastest render of each counts (the least
// disturbed by the rest of the machine). Counters: cpu_plain and cpu_automated (CPU seconds
// of the process and setParameter calls), ratio (automated over plain; the goal is at most
// 1.05), allocs_automated (heap allocations on the audio thread after the first block of the
// automated runs).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_main.h"
#include "bench_effect.h"
#include "support/allocation_counter.h"
#include "support/example_patches.h"

namespace md {
namespace {

constexpr int kBlock = 512;
constexpr double kRate = 44100.0;
constexpr double kSeconds = 120.0;
constexpr int kVoices = 16;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

int ParameterIndex(vst::AEffect* a, const char* name) {
    for (int32_t i = 0; i < a->numParams; ++i) {
        char text[64] = {};
        a->dispatcher(a, vst::effGetParamName, i, 0, text, 0.0f);
        if (std::strcmp(text, name) == 0) return i;
    }
    return -1;
}

struct Result {
    double cpu = -1.0;
    long allocs = 0;
};

// Builds the plug-in on this thread (the host's main thread) and renders on another (its
// audio thread, where hosts play automation back); answers the CPU time of the process and
// automation calls.
Result Render(bool automate) {
    Result result;
    bench::Effect effect(test::ExampleText("poly_synth"), kBlock);
    if (!effect.ok()) return result;
    std::thread([&] {
        vst::AEffect* a = effect.aeffect();
        const int cutoff = ParameterIndex(a, "Cutoff");
        if (automate && cutoff < 0) return;
        std::vector<std::vector<float>> out(static_cast<size_t>(a->numOutputs),
                                            std::vector<float>(kBlock));
        std::vector<float*> outs;
        for (auto& c : out) outs.push_back(c.data());

        bench::MidiBlock midi(2 * kVoices);
        const auto chord_samples = static_cast<long>(kRate);
        const auto total = static_cast<long>(kSeconds * kRate);

        double cpu = 0.0;
        for (long pos = 0; pos < total; pos += kBlock) {
            midi.Clear();
            const long next_chord = (pos + chord_samples - 1) / chord_samples * chord_samples;
            if (next_chord < pos + kBlock) {
                const long c = next_chord / chord_samples;
                const auto delta = static_cast<int32_t>(next_chord - pos);
                const auto key = [&](int k, long chord) {
                    return static_cast<uint8_t>(36 + (k * 5 + chord * 2) % 48);
                };
                for (int k = 0; k < kVoices; ++k) {
                    if (c > 0) midi.Add(delta, 0x80, key(k, c - 1), 64);
                    midi.Add(delta, 0x90, key(k, c), 100);
                }
                effect.SendEvents(midi.Events());
            }
            const double t0 = ThreadCpuSeconds();
            {
                const test::AllocationCounter counter;
                if (automate) {
                    const double t = static_cast<double>(pos) / kRate;
                    a->setParameter(a, cutoff,
                                    static_cast<float>(0.5 + 0.3 * std::sin(2.0 * M_PI * 0.2 * t)));
                }
                effect.Process(nullptr, outs.data(), kBlock);
                if (pos > 0) result.allocs += static_cast<long>(counter.count());
            }
            cpu += ThreadCpuSeconds() - t0;
            benchmark::DoNotOptimize(out[0].data());
        }
        result.cpu = cpu;
    }).join();
    return result;
}

void BM_Automation(benchmark::State& state) {
    constexpr int kRenders = 5;
    Result plain, automated;
    for (auto _ : state) {
        for (int i = 0; i < kRenders; ++i) {
            const Result p = Render(false);
            const Result a = Render(true);
            if (i == 0 || p.cpu < plain.cpu) plain.cpu = p.cpu;
            if (i == 0 || a.cpu < automated.cpu) automated.cpu = a.cpu;
            automated.allocs += a.allocs;
        }
    }
    if (plain.cpu <= 0.0 || automated.cpu <= 0.0) {
        state.SkipWithError("the example instrument did not load or has no Cutoff parameter");
        return;
    }
    state.counters["cpu_plain"] = plain.cpu;
    state.counters["cpu_automated"] = automated.cpu;
    state.counters["ratio"] = automated.cpu / plain.cpu;
    state.counters["allocs_automated"] = static_cast<double>(automated.allocs);
}
BENCHMARK(BM_Automation)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace md

MD_BENCHMARK_MAIN();
