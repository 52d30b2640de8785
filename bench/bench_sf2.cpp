// SoundFont banks:
//
// "gm-song": the example instrument (examples/soundfont_player.txt, a "Soundfont Player" on
// Debian's TimGM6mb bank) played through the plug-in as a host plays it (blocks of 512 at
// 44.1 kHz, stereo out): 60 s of a dense five-channel General MIDI passage made here: piano
// chords of four notes every half second, an eighth-note bass, string chords of three held
// two seconds, a sixteenth-note flute line and an eighth-note drum pattern (kick, snare, hats)
// on channel 10. Counters: cpu_seconds of the process calls, realtime_factor, and
// ns_per_voice_sample over the held note time (every note counted from its note-on to its
// note-off).
//
// "load": reading a bank into memory (SoundFontData::Load) from disk, for TimGM6mb (6 MB)
// and FluidR3_GM (140 MB, package fluid-soundfont-gm, skipped when absent). Counters:
// seconds per load, bank_mb (samples, records and zones held), zones.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench_effect.h"
#include "document/data_file.h"
#include "media/soundfont.h"

namespace md {
namespace {

constexpr int kBlock = 512;
constexpr double kRate = 44100.0;
constexpr double kSeconds = 60.0;
constexpr const char* kTimidityBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* kFluidBank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

bool Exists(const char* path) {
    return std::ifstream(path).good();
}

std::string ExamplePatch() {
    std::ifstream in(std::string(MD_SOURCE_DIR) + "/examples/soundfont_player.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Note {
    long on, off;  // samples
    uint8_t channel, key, velocity;
};

// The passage: five channels, as in the header comment.
std::vector<Note> Song() {
    std::vector<Note> notes;
    const auto at = [](double seconds) { return static_cast<long>(seconds * kRate); };
    const int chords[4][4] = {{60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}};
    for (int beat = 0; beat < static_cast<int>(kSeconds * 2); ++beat) {  // half seconds
        const int* chord = chords[(beat / 4) % 4];
        const double t = beat * 0.5;
        for (int i = 0; i < 4; ++i) notes.push_back({at(t), at(t + 0.45), 0, static_cast<uint8_t>(chord[i]), 90});
        for (int e = 0; e < 2; ++e) {  // bass eighths
            const double b = t + e * 0.25;
            notes.push_back({at(b), at(b + 0.22), 1, static_cast<uint8_t>(chord[0] - 24), 100});
            // drums: kick on the beat, snare on the off-beat of every other, hats every eighth
            notes.push_back({at(b), at(b + 0.1), 9, static_cast<uint8_t>(e == 0 ? 36 : 42), 110});
            if (e == 1 && beat % 2 == 1) notes.push_back({at(b), at(b + 0.1), 9, 38, 110});
        }
        if (beat % 4 == 0) {  // strings, two seconds
            for (int i = 1; i < 4; ++i) notes.push_back({at(t), at(t + 1.95), 2, static_cast<uint8_t>(chord[i] + 12), 70});
        }
        for (int s = 0; s < 4; ++s) {  // flute sixteenths up the chord
            const double f = t + s * 0.125;
            notes.push_back({at(f), at(f + 0.11), 3, static_cast<uint8_t>(chord[s] + 12), 80});
        }
    }
    return notes;
}

void BM_GmSong(benchmark::State& state) {
    if (!Exists(kTimidityBank)) {
        state.SkipWithError("TimGM6mb.sf2 is not installed (package timgm6mb-soundfont)");
        return;
    }
    const std::vector<Note> notes = Song();
    double held = 0.0;
    for (const Note& n : notes) held += static_cast<double>(n.off - n.on);
    double cpu = 0.0;
    for (auto _ : state) {
        bench::Effect effect(ExamplePatch(), kBlock);
        if (!effect.ok()) {
            state.SkipWithError("the example patch did not load");
            return;
        }
        std::vector<float> left(kBlock), right(kBlock);
        float* outs[2] = {left.data(), right.data()};
        bench::MidiBlock midi(1024);
        const auto total = static_cast<long>(kSeconds * kRate);
        cpu = 0.0;
        for (long pos = 0; pos < total; pos += kBlock) {
            midi.Clear();
            if (pos == 0) {
                for (auto [channel, program] : {std::pair{0, 0}, {1, 33}, {2, 48}, {3, 73}}) {
                    midi.Add(0, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program), 0);
                }
            }
            for (const Note& n : notes) {
                if (n.off >= pos && n.off < pos + kBlock) {
                    midi.Add(static_cast<int32_t>(n.off - pos), static_cast<uint8_t>(0x80 | n.channel), n.key, 64);
                }
            }
            for (const Note& n : notes) {
                if (n.on >= pos && n.on < pos + kBlock) {
                    midi.Add(static_cast<int32_t>(n.on - pos), static_cast<uint8_t>(0x90 | n.channel), n.key, n.velocity);
                }
            }
            effect.SendEvents(midi.Events());
            const double t0 = ThreadCpuSeconds();
            effect.Process(nullptr, outs, kBlock);
            cpu += ThreadCpuSeconds() - t0;
            benchmark::DoNotOptimize(left.data());
        }
    }
    state.counters["cpu_seconds"] = cpu;
    state.counters["realtime_factor"] = kSeconds / cpu;
    state.counters["notes"] = static_cast<double>(notes.size());
    state.counters["ns_per_voice_sample"] = cpu * 1e9 / held;
}

double MaxRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_LoadBank(benchmark::State& state, const char* path) {
    if (!Exists(path)) {
        state.SkipWithError("bank not installed");
        return;
    }
    const double rss_before = MaxRssMb();
    size_t zones = 0;
    double bytes = 0.0;
    for (auto _ : state) {
        std::optional<DataFile> file = OpenDataFile(path, "sf2", "", {});
        std::string error;
        auto data = file ? SoundFontData::Load(*file, error) : nullptr;
        if (!data) {
            state.SkipWithError(("load failed: " + error).c_str());
            return;
        }
        zones = data->zones().size();
        bytes = static_cast<double>(data->samples().size()) * 2.0 +
                static_cast<double>(zones) * sizeof(Jzone) +
                static_cast<double>(data->preset_generators().size() + data->instrument_generators().size()) *
                    sizeof(SfGenerator) +
                static_cast<double>(data->sample_headers().size()) * sizeof(SfSampleHeader);
    }
    state.counters["bank_mb"] = bytes / (1024.0 * 1024.0);
    state.counters["max_rss_growth_mb"] = MaxRssMb() - rss_before;
    state.counters["zones"] = static_cast<double>(zones);
}

}  // namespace

BENCHMARK(BM_GmSong)->Name("gm-song")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LoadBank, timgm6mb, kTimidityBank)->Name("load/TimGM6mb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadBank, fluid, kFluidBank)->Name("load/FluidR3_GM")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace md

MD_BENCHMARK_MAIN()
