// "poly-subtractive": a polyphonic instrument played through the plug-in as a host plays it
// (host blocks of 512 at 44.1 kHz, mono out). Per voice a saw "Oscillator" at the note's
// pitch -> "SV Filter" low-pass at 2 kHz with moderate resonance -> "VCA" driven by an "ADSR"
// (attack 5 ms, decay 200 ms, sustain 60 %, release 300 ms); voices summed at 0.25/N each;
// polyphony 128, so nothing is stolen. A new chord of N distinct keys every 0.5 s, each held
// 0.5 s, for 60 s.
//
// Counters per N: cpu_seconds (of the 60 s render), realtime_factor (audio seconds per CPU
// second), ns_per_voice_sample (CPU time over the voice-samples sounding: every note sounds
// for its 0.5 s plus its 0.3 s release), ratio_to_hand_loop (against plain C++ of the same
// voice DSP, one voice at a time, with the envelope's stage settled per stretch of samples),
// allocs_after_first_block (heap allocations during process calls after the first one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench_effect.h"
#include "support/allocation_counter.h"
#include "support/test_patches.h"

namespace md {
namespace {

constexpr int kBlock = 512;
constexpr double kRate = 44100.0;
constexpr double kSeconds = 60.0;
constexpr double kChordSeconds = 0.5;
constexpr double kReleaseSeconds = 0.3;

// The ADSR's rate inputs: a full-scale ramp takes 2^(V - 20/3) seconds at V volts.
double RateVolts(double seconds) {
    return std::log2(seconds) + 20.0 / 3.0;
}

std::string Patch(int n) {
    const double level = 10.0 * 0.25 / n;  // the envelope's peak in volts, the VCA's gain
    char values[512];
    std::snprintf(values, sizeof values,
                  "    set env.\"Attack\" = \"%.4f\"\n"
                  "    set env.\"Decay\" = \"%.4f\"\n"
                  "    set env.\"Sustain\" = \"6\"\n"
                  "    set env.\"Release\" = \"%.4f\"\n"
                  "    set env.\"Overall Level\" = \"%.6f\"\n",
                  RateVolts(0.005), RateVolts(0.2), RateVolts(kReleaseSeconds), level);
    return test::SubtractivePatch(128, 1,
                                  std::string("    set filter.\"Pitch\" = \"7.1844\"\n"
                                              "    set filter.\"Resonance\" = \"3\"\n"
                                              "    set amp.\"Response Curve\" = \"2\"\n") +
                                      values);
}

struct Schedule {
    int n;
    std::vector<std::vector<uint8_t>> keys;  // per chord, N distinct keys
    explicit Schedule(int count) : n(count) {
        const int chords = static_cast<int>(kSeconds / kChordSeconds);
        for (int c = 0; c < chords; ++c) {
            std::vector<uint8_t> k;
            for (int i = 0; static_cast<int>(k.size()) < n; ++i) {
                const auto key = static_cast<uint8_t>(24 + (i + c * 3) % 96);
                k.push_back(key);
            }
            keys.push_back(std::move(k));
        }
    }
    double VoiceSamples() const {
        return static_cast<double>(keys.size()) * n * (kChordSeconds + kReleaseSeconds) * kRate;
    }
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Renders the whole schedule; answers the CPU seconds spent in process calls.
double RenderThroughPlugin(const Schedule& s, long* allocs_after_first) {
    bench::Effect effect(Patch(s.n), kBlock);
    if (!effect.ok()) return -1.0;
    std::vector<float> out(kBlock);
    float* outs[1] = {out.data()};
    const auto chord_samples = static_cast<long>(kChordSeconds * kRate);
    const auto total = static_cast<long>(kSeconds * kRate);

    bench::MidiBlock midi(2 * 128);

    double cpu = 0.0;
    long allocs = 0;
    for (long pos = 0; pos < total; pos += kBlock) {
        midi.Clear();
        const long next_chord = (pos + chord_samples - 1) / chord_samples * chord_samples;
        if (next_chord < pos + kBlock) {
            const auto c = static_cast<size_t>(next_chord / chord_samples);
            const auto delta = static_cast<int32_t>(next_chord - pos);
            if (c > 0) {
                for (uint8_t k : s.keys[c - 1]) midi.Add(delta, 0x80, k, 64);
            }
            if (c < s.keys.size()) {
                for (uint8_t k : s.keys[c]) midi.Add(delta, 0x90, k, 100);
            }
            effect.SendEvents(midi.Events());
        }
        const double t0 = ThreadCpuSeconds();
        {
            const test::AllocationCounter counter;
            effect.Process(nullptr, outs, kBlock);
            if (pos > 0) allocs += static_cast<long>(counter.count());
        }
        cpu += ThreadCpuSeconds() - t0;
        benchmark::DoNotOptimize(out.data());
    }
    *allocs_after_first = allocs;
    return cpu;
}

// The same voices as plain C++, written the way a careful engineer would write them: a
// band-limited saw read from a 514-entry table with linear interpolation, a state-variable
// low-pass, a linear-segment ADSR and the VCA's multiply, summed into one buffer a block at a
// time. The envelope's stage is settled once per stretch of samples, not tested per sample: a
// voice's block is cut where a segment ends or the note is released, and each stretch runs a
// loop without branches over state held in locals.
struct HandVoice {
    enum Stage { kAttack, kDecay, kSustain, kRelease, kIdle };
    uint32_t phase = 0, increment = 0;
    float low = 0, band = 0;
    float env = 0;
    float step = 0;  // envelope change per sample in this stage
    Stage stage = kIdle;
    long stage_left = 0;  // samples until this stage ends by itself
    long left = 0;        // samples until the note-off
};

struct HandEnvelope {
    float attack, decay, release;  // full-scale ramps per sample
    float sustain;

    static long Samples(float distance, float rate) {
        return std::max(1L, static_cast<long>(std::ceil(distance / rate)));
    }
    void Enter(HandVoice& v, HandVoice::Stage stage) const {
        v.stage = stage;
        switch (stage) {
            case HandVoice::kAttack:
                v.step = attack;
                v.stage_left = Samples(1.0f - v.env, attack);
                break;
            case HandVoice::kDecay:
                v.env = 1.0f;
                v.step = -decay;
                v.stage_left = Samples(1.0f - sustain, decay);
                break;
            case HandVoice::kSustain:
                v.env = sustain;
                v.step = 0.0f;
                v.stage_left = LONG_MAX;
                break;
            case HandVoice::kRelease:
                v.step = -release;
                v.stage_left = Samples(v.env, release);
                break;
            case HandVoice::kIdle:
                v.env = 0.0f;
                v.step = 0.0f;
                break;
        }
    }
};

double RenderByHand(const Schedule& s) {
    std::vector<float> table(514);
    for (int j = 0; j < 514; ++j) {
        double v = 0;
        for (int h = 1; h <= 40; ++h) v += std::sin(h * j * 2 * M_PI / 512) / h;
        table[static_cast<size_t>(j)] = static_cast<float>(v * 0.5 / 1.85);
    }
    const float* const wave = table.data();
    const float f = static_cast<float>(2 * std::sin(M_PI * 2000.0 / kRate));
    const float q = 0.7f;
    const HandEnvelope envelope{static_cast<float>(1.0 / (0.005 * kRate)),
                                static_cast<float>(1.0 / (0.2 * kRate)),
                                static_cast<float>(1.0 / (kReleaseSeconds * kRate)), 0.6f};
    const float gain = 0.25f / static_cast<float>(s.n);

    std::vector<HandVoice> voices(128);
    std::vector<float> out(kBlock);
    const auto chord_samples = static_cast<long>(kChordSeconds * kRate);
    const auto total = static_cast<long>(kSeconds * kRate);
    double cpu = 0.0;
    size_t next_voice = 0;
    for (long pos = 0; pos < total; pos += kBlock) {
        const double t0 = ThreadCpuSeconds();
        const long next_chord = (pos + chord_samples - 1) / chord_samples * chord_samples;
        const auto c = static_cast<size_t>(next_chord / chord_samples);
        if (next_chord < pos + kBlock && c < s.keys.size()) {
            for (uint8_t k : s.keys[c]) {
                HandVoice& v = voices[next_voice++ % voices.size()];
                const double hz = 440.0 * std::pow(2.0, (k - 69) / 12.0);
                v = HandVoice{};
                v.increment = static_cast<uint32_t>(hz * 4294967296.0 / kRate);
                v.left = chord_samples;
                envelope.Enter(v, HandVoice::kAttack);
            }
        }
        std::fill(out.begin(), out.end(), 0.0f);
        float* const o = out.data();
        for (HandVoice& v : voices) {
            int i = 0;
            while (i < kBlock && v.stage != HandVoice::kIdle) {
                const long until =
                    std::min(v.stage_left, v.stage < HandVoice::kRelease ? v.left : LONG_MAX);
                const int n = static_cast<int>(std::min<long>(kBlock - i, until));
                uint32_t phase = v.phase;
                float low = v.low, band = v.band, env = v.env;
                const uint32_t increment = v.increment;
                const float step = v.step;
                for (int k = i; k < i + n; ++k) {
                    const uint32_t idx = phase >> 23;
                    const float frac = static_cast<float>(phase & 0x7FFFFF) * (1.0f / 8388608.0f);
                    const float x = wave[idx] + frac * (wave[idx + 1] - wave[idx]);
                    phase += increment;
                    low += f * band;
                    const float high = x - low - q * band;
                    band += f * high;
                    env += step;
                    o[k] += low * env * gain;
                }
                v.phase = phase;
                v.low = low;
                v.band = band;
                v.env = env;
                i += n;
                v.left -= n;
                v.stage_left -= n;
                if (v.stage < HandVoice::kRelease && v.left <= 0) {
                    envelope.Enter(v, HandVoice::kRelease);
                } else if (v.stage_left <= 0) {
                    envelope.Enter(v, static_cast<HandVoice::Stage>(v.stage + 1));
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
        cpu += ThreadCpuSeconds() - t0;
    }
    return cpu;
}

void BM_PolySubtractive(benchmark::State& state) {
    const Schedule schedule(static_cast<int>(state.range(0)));
    double cpu = 0.0;
    double hand = 0.0;
    long allocs = 0;
    for (auto _ : state) {
        const double c = RenderThroughPlugin(schedule, &allocs);
        if (c < 0) {
            state.SkipWithError("the patch did not load");
            return;
        }
        cpu += c;
        hand += RenderByHand(schedule);
    }
    const auto iterations = static_cast<double>(state.iterations());
    cpu /= iterations;
    hand /= iterations;
    state.counters["cpu_seconds"] = cpu;
    state.counters["realtime_factor"] = cpu > 0 ? kSeconds / cpu : 0.0;
    state.counters["ns_per_voice_sample"] = 1e9 * cpu / schedule.VoiceSamples();
    state.counters["ratio_to_hand_loop"] = hand > 0 ? cpu / hand : 0.0;
    state.counters["allocs_after_first_block"] = static_cast<double>(allocs);
}

}  // namespace
}  // namespace md

BENCHMARK(md::BM_PolySubtractive)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
MD_BENCHMARK_MAIN()
