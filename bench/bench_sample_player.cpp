// Cost of a looping "Wave Player", per voice and output sample.
//
// BM_WavePlayer/<mono|stereo>/<pitch>: kVoices players of one 16-bit file (its smpl loop keeps
// them playing, the Gate held high), at a pitch a little off the file's own (so every sample
// interpolates between table rows) or exactly at it. The processor time of the engine for a
// host block of 512 less that of the same engine without the players, divided by voices x
// samples (processor time, so that other work on a busy machine does not count). Counter
// ns_per_voice_sample; the goal is 2 ns or less.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "support/offline_engine.h"
#include "support/riff_bytes.h"

namespace {

constexpr int kVoices = 16;
constexpr int kHostBlock = 512;
constexpr uint32_t kFrames = 20000;

// A folder for the benchmark's files, removed at exit.
class Folder {
public:
    Folder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("md-bench-sample-player-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A 16-bit file of noise with a loop over most of it.
std::string WriteFile(const Folder& folder, int channels) {
    md::test::Bytes data;
    uint32_t seed = 1;
    for (uint32_t i = 0; i < kFrames * static_cast<uint32_t>(channels); ++i) {
        seed = seed * 1664525u + 1013904223u;
        data.push_back(static_cast<uint8_t>(seed >> 16));
        data.push_back(static_cast<uint8_t>(seed >> 24));
    }
    const md::test::Bytes file =
        md::test::Wave(md::test::Fmt(1, static_cast<uint16_t>(channels), 44100, 16), data,
                       md::test::SmplLoop(1000, kFrames - 1000));
    const std::string path =
        (folder.path() / ("loop" + std::to_string(channels) + ".wav")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    return path;
}

std::unique_ptr<md::test::OfflineEngine> Build(const std::string& path, const char* pitch,
                                               int voices) {
    std::string body;
    for (int v = 0; v < voices; ++v) {
        const std::string m = "p" + std::to_string(v);
        body += "  module " + m + " \"Wave Player\" title \"" + m + "\"\n";
        body += "  set " + m + ".\"File Name\" = \"" + path + "\"\n";
        body += "  set " + m + ".\"Pitch Shift\" = \"" + pitch + "\"\n";
    }
    // Something to run without the players too: a player with no file falls asleep.
    body += "  module idle \"Wave Player\" title \"idle\"\n  set idle.\"File Name\" = \"\"\n";
    auto e = std::make_unique<md::test::OfflineEngine>(kHostBlock);
    if (!e->LoadText("root \"Container\" title \"Root\" {\n" + body + "}\n") || !e->Start()) {
        return nullptr;
    }
    for (int i = 0; i < 20; ++i) e->app().Process(kHostBlock);
    return e;
}

void BM_WavePlayer(benchmark::State& state, int channels, const char* pitch) {
    const Folder folder;
    const std::string path = WriteFile(folder, channels);
    auto with = Build(path, pitch, kVoices);
    auto without = Build(path, pitch, 0);
    if (!with || !without) {
        state.SkipWithError("the patch did not start");
        return;
    }
    // Ten blocks per reading: the processor clock counts in microseconds.
    constexpr int kBlocks = 10;
    std::clock_t t_with = 0, t_without = 0;
    for (auto _ : state) {
        const std::clock_t a = std::clock();
        for (int i = 0; i < kBlocks; ++i) with->app().Process(kHostBlock);
        const std::clock_t b = std::clock();
        for (int i = 0; i < kBlocks; ++i) without->app().Process(kHostBlock);
        const std::clock_t c = std::clock();
        t_with += b - a;
        t_without += c - b;
    }
    const double samples = static_cast<double>(state.iterations()) * kBlocks * kHostBlock * kVoices;
    const double ns = static_cast<double>(t_with - t_without) * 1e9 / CLOCKS_PER_SEC;
    state.counters["ns_per_voice_sample"] = std::max(0.0, ns / samples);
}

BENCHMARK_CAPTURE(BM_WavePlayer, mono / interpolated, 1, "5.1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WavePlayer, mono / own_pitch, 1, "5")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WavePlayer, stereo / interpolated, 2, "5.1")->Unit(benchmark::kMicrosecond);

}  // namespace

MD_BENCHMARK_MAIN()
