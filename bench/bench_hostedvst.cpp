// What hosting a VST 2.x effect inside a patch costs against hosting the same effect directly.
//
// BM_HostedEffect: Debian's 3-band EQ (/usr/lib/vst/3BandEQ-vst.so) renders 60 s of a stereo
// signal twice: inside a patch (a streaming source into both inputs of a "VST Plugin" module,
// host blocks of 512, so the library is called per sub-block of 128 samples), and hosted
// directly by the command-line host's core on the same signal in calls of 128 samples. The
// patch's time less that of the same patch with the source alone is the hosted effect's; the
// counters hosted_s and direct_s are the two times and ratio their quotient (the goal is at most
// 1.05). Skipped when the library is not installed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_wave.h"
#include "engine/engine_test_types.h"
#include "platform/files.h"
#include "support/offline_engine.h"
#include "tools/mdhost/host.h"
#include "tools/mdhost/plugin.h"

namespace {

// Processor time, not wall time: the machine may be busy with other work meanwhile.
struct Clock {
    using duration = std::chrono::duration<double>;
    static duration now() { return duration(static_cast<double>(std::clock()) / CLOCKS_PER_SEC); }
};

constexpr const char* kEq = "/usr/lib/vst/3BandEQ-vst.so";
constexpr int kHostBlock = 512;
constexpr int kSlice = 128;
constexpr int kSeconds = 60;
constexpr int kFrames = 44100 * kSeconds;

std::unique_ptr<md::test::OfflineEngine> Build(bool with_effect) {
    std::string body = std::string("  module src \"") + md::bench::kBenchWave + "\" title \"src\"\n";
    if (with_effect) {
        body +=
            "  module eq \"VST Plugin\" title \"eq\" library \"3BandEQ-vst.dll\"\n"
            "  connect src.\"Signal Out\" -> eq.#3\n"
            "  connect src.\"Signal Out\" -> eq.#4\n";
    }
    auto e = std::make_unique<md::test::OfflineEngine>(kHostBlock);
    if (!e->LoadText("root \"Container\" title \"Root\" {\n" + body + "}\n") || !e->Start()) {
        return nullptr;
    }
    return e;
}

Clock::duration RenderPatch(md::test::OfflineEngine& e) {
    const auto start = Clock::now();
    for (int done = 0; done < kFrames; done += kHostBlock) e.app().Process(kHostBlock);
    return Clock::now() - start;
}

// The source's signal, made once, so that the direct render times the effect alone.
std::vector<float> Signal() {
    auto e = Build(false);
    std::vector<float> x;
    if (!e) return x;
    md::UPlug* out = e->Plug("src", "Signal Out");
    e->Record(out);
    e->Run(kSlice * 64);
    const std::vector<float>& period = e->Recorded(out);
    x.resize(kFrames);
    for (int i = 0; i < kFrames; ++i) x[static_cast<size_t>(i)] = period[static_cast<size_t>(i) % period.size()];
    return x;
}

Clock::duration RenderDirect(const std::vector<float>& x) {
    mdhost::Host host;
    auto plugin = mdhost::Plugin::Load(kEq, host);
    plugin->SetSampleRate(44100.0);
    plugin->SetBlockSize(kSlice);
    plugin->Resume();
    std::vector<float> left(kSlice);
    std::vector<float> right(kSlice);
    float* outs[] = {left.data(), right.data()};
    float* ins[] = {nullptr, nullptr};
    const auto start = Clock::now();
    for (int at = 0; at < kFrames; at += kSlice) {
        // The effect reads the signal from a buffer of its own, as the engine hands it over.
        ins[0] = ins[1] = const_cast<float*>(x.data()) + at;
        plugin->Process(ins, outs, kSlice);
        benchmark::DoNotOptimize(left.data());
    }
    return Clock::now() - start;
}

void BM_HostedEffect(benchmark::State& state) {
    if (!md::platform::FileExists(kEq)) {
        state.SkipWithError("3BandEQ-vst.so is not installed (dpf-plugins-vst)");
        return;
    }
    static const bool registered =
        (md::test::RegisterTestType<md::bench::BenchWave>(md::bench::kBenchWave, 0), true);
    (void)registered;
    auto hosted = Build(true);
    auto alone = Build(false);
    const std::vector<float> x = Signal();
    if (!hosted || !alone || x.empty()) {
        state.SkipWithError("a patch did not start");
        return;
    }
    Clock::duration t_hosted{}, t_alone{}, t_direct{};
    for (auto _ : state) {
        t_hosted += RenderPatch(*hosted);
        t_alone += RenderPatch(*alone);
        t_direct += RenderDirect(x);
    }
    const double n = static_cast<double>(state.iterations());
    const double hosted_s = std::chrono::duration<double>(t_hosted - t_alone).count() / n;
    const double direct_s = std::chrono::duration<double>(t_direct).count() / n;
    state.counters["hosted_s"] = hosted_s;
    state.counters["direct_s"] = direct_s;
    state.counters["ratio"] = direct_s > 0.0 ? hosted_s / direct_s : 0.0;
}

}  // namespace

BENCHMARK(BM_HostedEffect)->Unit(benchmark::kMillisecond)->Iterations(3);
MD_BENCHMARK_MAIN();
