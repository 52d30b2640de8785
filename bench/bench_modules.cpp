// Cost of every module type with a unit, per sample of one module.
//
// BM_Module/<type>/running: kCopies modules of the type, every audio input fed by a streaming
// source (sources shared by the copies); the engine's time for a host block of 512 less the
// time of the same engine without the modules, divided by copies x samples. Counter
// ns_per_sample.
// BM_Module/<type>/asleep: the same modules with all inputs at their static defaults, after
// they have settled: what a sleeping module costs (a type that never sleeps shows its
// running cost here). Counter ns_per_sample.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_wave.h"
#include "document/module_info.h"
#include "document/module_registry.h"
#include "engine/engine_test_types.h"
#include "support/offline_engine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCopies = 8;
constexpr int kHostBlock = 512;

using md::bench::BenchWave;
using md::bench::kBenchWave;

std::vector<std::string> AudioInputs(const std::string& type) {
    std::vector<std::string> names;
    for (const md::InterfaceObject& d : md::Registry().FindModule(type)->plugs()) {
        if (d.direction != md::DR_IN || d.data_type != md::PT_AUDIO) continue;
        if (std::find(names.begin(), names.end(), d.name) == names.end()) names.push_back(d.name);
    }
    return names;
}

// `copies` modules of `type` with their inputs fed by streaming sources (or left at their
// defaults), and the sources alone for copies == 0.
std::unique_ptr<md::test::OfflineEngine> Build(const std::string& type, int copies, bool running) {
    std::string body;
    const auto inputs = AudioInputs(type);
    if (running) {
        for (size_t k = 0; k < inputs.size(); ++k) {
            body += "  module w" + std::to_string(k) + " \"" + kBenchWave + "\" title \"w" +
                    std::to_string(k) + "\"\n";
        }
    }
    for (int c = 0; c < copies; ++c) {
        const std::string m = "m" + std::to_string(c);
        body += "  module " + m + " \"" + type + "\" title \"" + m + "\"\n";
        // The recorder's default name would write a file where the benchmark runs.
        if (type == "Wave Recorder") body += "  set " + m + ".\"File Name\" = \"\"\n";
        if (!running) continue;
        for (size_t k = 0; k < inputs.size(); ++k) {
            body += "  connect w" + std::to_string(k) + ".\"Signal Out\" -> " + m + ".\"" +
                    inputs[k] + "\"\n";
        }
    }
    auto e = std::make_unique<md::test::OfflineEngine>(kHostBlock);
    if (!e->LoadText("root \"Container\" title \"Root\" {\n" + body + "}\n") || !e->Start()) {
        return nullptr;
    }
    for (size_t k = 0; k < inputs.size(); ++k) {
        if (auto* w = dynamic_cast<BenchWave*>(e->Unit("w" + std::to_string(k)))) {
            w->w = 0.011f * static_cast<float>(k + 1);
            w->period = 97u + 31u * static_cast<uint32_t>(k);
        }
    }
    // Settle: static modules fall asleep, delays fill.
    for (int i = 0; i < 200; ++i) e->app().Process(kHostBlock);
    return e;
}

void BM_Module(benchmark::State& state, std::string type, bool running) {
    auto with = Build(type, kCopies, running);
    auto without = Build(type, 0, running);
    if (!with || !without) {
        state.SkipWithError("the patch did not start");
        return;
    }
    Clock::duration t_with{}, t_without{};
    for (auto _ : state) {
        const auto a = Clock::now();
        with->app().Process(kHostBlock);
        const auto b = Clock::now();
        without->app().Process(kHostBlock);
        const auto c = Clock::now();
        t_with += b - a;
        t_without += c - b;
    }
    const double samples = static_cast<double>(state.iterations()) * kHostBlock * kCopies;
    const double ns = std::chrono::duration<double, std::nano>(t_with - t_without).count();
    state.counters["ns_per_sample"] = std::max(0.0, ns / samples);
}

void RegisterAll() {
    md::test::RegisterTestType<BenchWave>(kBenchWave, 0);
    for (const auto& [id, info] : md::Registry().modules()) {
        if (!info->dsp_factory() || id.starts_with("Test ") || id == kBenchWave) continue;
        // Structure made by the graph builder, not modules of a patch.
        if (id == "Container" || id == "IO Mod" || id == "Float Adder" || id == "MIDI Adder2") continue;
        for (bool running : {true, false}) {
            benchmark::RegisterBenchmark(("BM_Module/" + id + (running ? "/running" : "/asleep")).c_str(),
                                         BM_Module, id, running)
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) { return md::bench::RunBenchmarks(argc, argv, RegisterAll); }
