// Cost of every module type with a unit, per sample of one module.
//
// BM_Module/<type>/running: kCopies modules of the type, every audio input fed by a streaming
// source and every MIDI input by a MIDI stream (a message every 64 samples); the engine's
// time for a host block of 512 less the time of the same engine with the sources alone,
// divided by copies x samples. Counter ns_per_sample. A note source (MIDI to CV, SoundFont
// player, drum trigger) is measured with the voices it plays, each copy in a container of
// its own. Modules that play media files (wave, MIDI file, SoundFont) have none here: their
// playing cost is in bench_sample_player and bench_sf2.
// BM_Module/<type>/asleep: the same modules with all inputs at their static defaults, after
// they have settled: what a sleeping module costs (a type that never sleeps shows its
// running cost here). Counter ns_per_sample.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_difference.h"
#include "bench/bench_main.h"
#include "bench/bench_midi.h"
#include "bench/bench_wave.h"
#include "document/module_info.h"
#include "document/module_registry.h"
#include "engine/engine_test_types.h"
#include "support/offline_engine.h"

namespace {

constexpr int kCopies = 8;
constexpr int kHostBlock = 512;

using md::bench::BenchMidi;
using md::bench::BenchWave;
using md::bench::kBenchMidi;
using md::bench::kBenchWave;

std::vector<std::string> Inputs(const std::string& type, md::DataType data_type) {
    std::vector<std::string> names;
    for (const md::InterfaceObject& d : md::Registry().FindModule(type)->plugs()) {
        if (d.direction != md::DR_IN || d.data_type != data_type) continue;
        if (std::find(names.begin(), names.end(), d.name) == names.end()) names.push_back(d.name);
    }
    return names;
}

// A note source (MIDI to CV, SoundFont player, drum trigger) plays its own voices: a
// container may hold only one, so each copy gets a container of its own, with its sources.
bool NeedsOwnContainer(const std::string& type) {
    return (md::Registry().FindModule(type)->flags() & md::module_flag::kNoteSource) != 0;
}

// Patch text for one set of sources (titles suffixed `s`): a streaming wave per audio input
// and one MIDI stream.
std::string Sources(const std::string& type, const std::string& s) {
    std::string body;
    for (size_t k = 0; k < Inputs(type, md::PT_AUDIO).size(); ++k) {
        const std::string w = "w" + std::to_string(k) + s;
        body += "  module " + w + " \"" + kBenchWave + "\" title \"" + w + "\"\n";
    }
    if (!Inputs(type, md::PT_MIDI).empty()) {
        body += "  module midi" + s + " \"" + kBenchMidi + "\" title \"midi" + s + "\"\n";
    }
    return body;
}

// Patch text for module `m` of `type`, fed by the sources suffixed `s` when running.
std::string Module(const std::string& type, const std::string& m, const std::string& s,
                   bool running) {
    std::string body = "  module " + m + " \"" + type + "\" title \"" + m + "\"\n";
    // The recorders' default names would write a file where the benchmark runs.
    if (type == "Wave Recorder" || type == "MIDI Recorder") {
        body += "  set " + m + ".\"File Name\" = \"\"\n";
    }
    if (!running) return body;
    const auto audio = Inputs(type, md::PT_AUDIO);
    for (size_t k = 0; k < audio.size(); ++k) {
        body += "  connect w" + std::to_string(k) + s + ".\"Signal Out\" -> " + m + ".\"" +
                audio[k] + "\"\n";
    }
    for (const std::string& in : Inputs(type, md::PT_MIDI)) {
        body += "  connect midi" + s + ".\"MIDI Out\" -> " + m + ".\"" + in + "\"\n";
    }
    return body;
}

// `copies` modules of `type` with their audio inputs fed by streaming waves and their MIDI
// inputs by a MIDI stream (or left at their defaults), and the sources alone for copies == 0.
// The copies share one set of sources, except where each needs a container of its own.
std::unique_ptr<md::test::OfflineEngine> Build(const std::string& type, int copies, bool running) {
    std::string body;
    if (NeedsOwnContainer(type)) {
        for (int c = 0; c < kCopies; ++c) {
            const std::string s = std::to_string(c);
            body += "  container c" + s + " \"Container\" title \"c" + s + "\" {\n";
            if (running) body += Sources(type, s);
            if (c < copies) body += Module(type, "m" + s, s, running);
            body += "  }\n";
        }
    } else {
        if (running) body += Sources(type, "");
        for (int c = 0; c < copies; ++c) body += Module(type, "m" + std::to_string(c), "", running);
    }
    auto e = std::make_unique<md::test::OfflineEngine>(kHostBlock);
    if (!e->LoadText("root \"Container\" title \"Root\" {\n" + body + "}\n") || !e->Start()) {
        return nullptr;
    }
    for (size_t k = 0; k < Inputs(type, md::PT_AUDIO).size(); ++k) {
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
    state.counters["ns_per_sample"] = md::bench::NsPerSampleOfDifference(
        state, *with, *without, kHostBlock, kCopies, [](md::test::OfflineEngine&) {});
}

void RegisterAll() {
    md::test::RegisterTestType<BenchWave>(kBenchWave, 0);
    md::test::RegisterTestType<BenchMidi>(kBenchMidi, 0);
    for (const auto& [id, info] : md::Registry().modules()) {
        if (!info->dsp_factory() || id.starts_with("Test ") || id == kBenchWave ||
            id == kBenchMidi) {
            continue;
        }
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
