// Audio-thread cost of the meters and the analyser, per sample of one module.
//
// BM_Meter/<type>/closed: kCopies modules of the type fed by one streaming source, with no
// panel showing them (the editor is closed); the engine's time for a host block of 512 less
// the time of the same engine without them, divided by copies x samples. Counters:
// ns_per_sample, and refreshes_per_s, the refresh requests the copies made per second of audio
// (0 expected: nobody watches).
// BM_Meter/<type>/watched: the same with a panel watching every copy and the GUI's idle step
// served after every block (its time not counted): the cost of showing them, and how often
// they ask for refreshes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_difference.h"
#include "bench/bench_main.h"
#include "bench/bench_wave.h"
#include "document/control.h"
#include "document/module_registry.h"
#include "engine/engine_test_types.h"
#include "modules/freq_analyser.h"
#include "support/offline_engine.h"

namespace {

constexpr int kCopies = 8;
constexpr int kHostBlock = 512;
constexpr double kRate = 44100.0;

using md::bench::BenchWave;
using md::bench::kBenchWave;

std::unique_ptr<md::test::OfflineEngine> Build(const std::string& type, int copies) {
    std::string body = "  module w \"" + std::string(kBenchWave) + "\" title \"w\"\n";
    for (int c = 0; c < copies; ++c) {
        const std::string m = "m" + std::to_string(c);
        body += "  module " + m + " \"" + type + "\" title \"" + m + "\"\n";
        body += "  connect w.\"Signal Out\" -> " + m + ".\"Signal in\"\n";
    }
    auto e = std::make_unique<md::test::OfflineEngine>(kHostBlock, static_cast<float>(kRate));
    if (!e->LoadText("root \"Container\" title \"Root\" {\n" + body + "}\n") || !e->Start()) {
        return nullptr;
    }
    return e;
}

md::MeterDisplay* DisplayOf(md::test::OfflineEngine& e, int copy) {
    return dynamic_cast<md::MeterDisplay*>(e.Module("m" + std::to_string(copy)));
}

void BM_Meter(benchmark::State& state, std::string type, bool watched) {
    auto with = Build(type, kCopies);
    auto without = Build(type, 0);
    if (!with || !without) {
        state.SkipWithError("the patch did not start");
        return;
    }
    for (int c = 0; c < kCopies && watched; ++c) {
        if (md::MeterDisplay* d = DisplayOf(*with, c)) d->Watch();
    }
    for (int i = 0; i < 50; ++i) {
        with->app().Process(kHostBlock);
        with->app().Idle();
        without->app().Process(kHostBlock);
    }
    int64_t requests = 0;
    state.counters["ns_per_sample"] = md::bench::NsPerSampleOfDifference(
        state, *with, *without, kHostBlock, kCopies, [&](md::test::OfflineEngine& e) {
            for (int k = 0; k < kCopies; ++k) {
                if (e.Module("m" + std::to_string(k))->refresh_pending.load()) ++requests;
            }
            if (watched) e.app().Idle();
        });
    const double samples = static_cast<double>(state.iterations()) * kHostBlock;
    state.counters["refreshes_per_s"] = static_cast<double>(requests) / (samples / kRate);
    if (auto* analyser = dynamic_cast<md::ug_freq_anal*>(with->Unit("m0"))) {
        state.counters["analyses_per_s"] = analyser->analyses() / (samples / kRate);
    }
    for (int c = 0; c < kCopies && watched; ++c) {
        if (md::MeterDisplay* d = DisplayOf(*with, c)) d->Unwatch();
    }
}

void RegisterAll() {
    md::test::RegisterTestType<BenchWave>(kBenchWave, 0);
    for (const char* type : {"LED Indicator", "Peak Meter", "Volt Meter", "Freq Analyser"}) {
        for (bool watched : {false, true}) {
            benchmark::RegisterBenchmark(
                (std::string("BM_Meter/") + type + (watched ? "/watched" : "/closed")).c_str(),
                BM_Meter, type, watched)
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) { return md::bench::RunBenchmarks(argc, argv, RegisterAll); }
