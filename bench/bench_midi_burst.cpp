// Dense MIDI through the plug-in, as a host drives it (44.1 kHz, host blocks of 512, so
// sub-blocks of 128).
//
// BM_BurstOfNotes/<patch>: 20 000 note-ons at the same sample in one process call, into the
// 16-voice subtractive instrument (patch 1) or into the stereo pass-through, whose MIDI goes
// through a "MIDI Adder2" back to the host (patch 0). Counter burst_ms: processor time of
// that one call (goal: under 50 ms). A fresh effect for every burst.
//
// BM_HostedSpray: the instrument holding an eight-note chord, its voices summed into a hosted
// library (bench_midi_spray, the tests' MIDI spray fixture) whose audio goes to the host and
// whose MIDI output, 1000 events in every call of the library (once per sub-block), goes to
// the host's MIDI. 3 s rendered by an effect whose library sends the events and by one whose
// library sends none, in turn. Counters spray_s and quiet_s (processor seconds per render),
// ratio, their quotient (goal: at most 2), and ns_per_event, the difference per event sent.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench_effect.h"
#include "support/test_patches.h"

namespace md {
namespace {

constexpr int kBlock = 512;
constexpr int kBurst = 20000;
constexpr double kSpraySeconds = 3.0;

// Processor time, not wall time: the machine may be busy with other work meanwhile.
double CpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

struct StereoBuffers {
    std::vector<float> in_l = std::vector<float>(kBlock);
    std::vector<float> in_r = std::vector<float>(kBlock);
    std::vector<float> out_l = std::vector<float>(kBlock);
    std::vector<float> out_r = std::vector<float>(kBlock);
    float* in[2] = {in_l.data(), in_r.data()};
    float* out[2] = {out_l.data(), out_r.data()};
};

void BM_BurstOfNotes(benchmark::State& state) {
    const bool instrument = state.range(0) == 1;
    const std::string patch =
        instrument ? test::SubtractivePatch(16, 2) : test::StereoThroughPatch();
    bench::MidiBlock midi(kBurst);
    for (int i = 0; i < kBurst; ++i) midi.Add(0, 0x90, static_cast<uint8_t>(i % 128), 100);
    StereoBuffers b;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto effect = std::make_unique<bench::Effect>(patch, kBlock);
        if (!effect->ok()) {
            state.SkipWithError("the patch did not load");
            return;
        }
        effect->Process(b.in, b.out, kBlock);
        effect->SendEvents(midi.Events());
        state.ResumeTiming();
        const double t0 = CpuSeconds();
        effect->Process(b.in, b.out, kBlock);
        total += CpuSeconds() - t0;
        benchmark::DoNotOptimize(b.out_l.data());
        state.PauseTiming();
        effect.reset();
        state.ResumeTiming();
    }
    state.counters["burst_ms"] = 1000.0 * total / static_cast<double>(state.iterations());
}

// The instrument of BM_BurstOfNotes, its voices summed into the spray library.
std::string SprayPatch() {
    return R"(
root "Container" title "Root" {
  container synth "Container" title "Synth" {
    module keys "Midi to CV" title "Keys"
    module osc "Oscillator" title "Osc"
    module filter "SV Filter" title "Filter"
    module env "ADSR" title "Env"
    module amp "VCA" title "Amp"
    module mix "Voice Combiner" title "Mix"
    module spray "VST Plugin" title "Spray" library "bench_midi_spray.dll"
    connect io."Spare" -> keys."MIDI In"
    connect keys."Pitch" -> osc."Pitch"
    connect osc."Audio Out" -> filter."Signal"
    connect keys."Gate" -> env."Gate"
    connect filter."Low Pass" -> amp."Signal"
    connect env."Signal Out" -> amp."Volume"
    connect amp."Output" -> mix."In"
    connect mix."Out" -> spray.#3
    connect mix."Out" -> spray.#4
    connect spray.#5 -> io."Spare"
    connect spray.#6 -> io."Spare"
    connect spray."MIDI Out" -> io."Spare"
    set self."Polyphony" = "16"
  }
}
)";
}

std::unique_ptr<bench::Effect> SprayEffect(const char* events_per_call) {
    setenv("MD_SPRAY_EVENTS", events_per_call, 1);
    auto effect = std::make_unique<bench::Effect>(SprayPatch(), kBlock);
    unsetenv("MD_SPRAY_EVENTS");
    if (!effect->ok()) return nullptr;
    return effect;
}

double Render(bench::Effect& effect, StereoBuffers& b, double seconds) {
    const int calls = static_cast<int>(seconds * 44100.0 / kBlock);
    const double t0 = CpuSeconds();
    for (int k = 0; k < calls; ++k) {
        effect.Process(b.in, b.out, kBlock);
        benchmark::DoNotOptimize(b.out_l.data());
    }
    return CpuSeconds() - t0;
}

void BM_HostedSpray(benchmark::State& state) {
    const std::string folder = std::filesystem::path(MD_BENCH_SPRAY_LIBRARY).parent_path().string();
    setenv("VST_PATH", folder.c_str(), 1);
    auto spray = SprayEffect("1000");
    auto quiet = SprayEffect("0");
    if (!spray || !quiet) {
        state.SkipWithError("the patch did not load");
        return;
    }
    bench::MidiBlock chord(8);
    for (uint8_t key : {48, 52, 55, 59, 60, 64, 67, 71}) chord.Add(0, 0x90, key, 100);
    StereoBuffers b;
    for (bench::Effect* e : {spray.get(), quiet.get()}) {
        e->SendEvents(chord.Events());
        Render(*e, b, 0.1);
    }
    double spray_s = 0;
    double quiet_s = 0;
    for (auto _ : state) {
        spray_s += Render(*spray, b, kSpraySeconds);
        quiet_s += Render(*quiet, b, kSpraySeconds);
    }
    const double n = static_cast<double>(state.iterations());
    // The library is called once per sub-block of 128 samples: four times per host call.
    const double events = 1000.0 * 4 * static_cast<int>(kSpraySeconds * 44100.0 / kBlock);
    state.counters["spray_s"] = spray_s / n;
    state.counters["quiet_s"] = quiet_s / n;
    state.counters["ratio"] = quiet_s > 0 ? spray_s / quiet_s : 0.0;
    state.counters["ns_per_event"] = 1e9 * (spray_s - quiet_s) / n / events;
}

}  // namespace
}  // namespace md

BENCHMARK(md::BM_BurstOfNotes)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(md::BM_HostedSpray)->Iterations(2)->Unit(benchmark::kMillisecond);
MD_BENCHMARK_MAIN()
