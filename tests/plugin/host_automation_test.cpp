// Host automation of panel controls as a host drives it, measured on the sound: a filter
// effect whose cutoff is a slider exposed to the host and mapped to MIDI controller 74.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "modules/sound_test_rig.h"
#include "support/allocation_counter.h"
#include "support/vst_test_host.h"

namespace md::test {
namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;
constexpr double kLoVolts = 4.0;   // cutoff 220 Hz at normalised 0
constexpr double kHiVolts = 10.0;  // 14 kHz at 1

const std::string kFilterEffect = R"(plugin_id "AuFx"
vst_flags stereo_pairs

root "Container" title "Root" {
  container fx "Container" title "Filter Fx" {
    module filter "SV Filter" title "Filter"
    module cutoff "Slider" title "Cutoff"
    module automator "MIDI Automator" title "Automator"
    module io "IO Mod" rect 20 20 40 40
    connect io."Spare" -> filter."Signal"
    connect filter."Low Pass" -> io."Spare"
    connect cutoff."Signal Out" -> filter."Pitch"
    connect io."Spare" -> automator."MIDI In"
    set filter."Resonance" = "1"
    set cutoff."Lo Value" = "4"
    set cutoff."Hi Value" = "10"
    set cutoff."MIDI Controller ID" = "74"
  }
}
)";

// Tones an eighth of an octave apart from 150 Hz to 16 kHz, each at amplitude 0.01.
std::vector<double> ToneFrequencies() {
    std::vector<double> f;
    for (double hz = 150.0; hz < 16000.0; hz *= std::pow(2.0, 0.125)) f.push_back(hz);
    return f;
}

std::vector<float> MultiTone(size_t n) {
    const std::vector<double> tones = ToneFrequencies();
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (size_t k = 0; k < tones.size(); ++k) {
            s += 0.01 * std::sin(2.0 * std::numbers::pi * tones[k] * static_cast<double>(i) /
                                     kRate +
                                 0.7 * static_cast<double>(k * k));
        }
        x[i] = static_cast<float>(s);
    }
    return x;
}

// The -3 dB point of out/in over the window: the gain of each tone against the lowest one,
// interpolated (in dB over log frequency) where it first falls 3 dB below.
double Minus3dB(std::span<const float> in, std::span<const float> out) {
    const std::vector<double> tones = ToneFrequencies();
    std::vector<double> db;
    for (double hz : tones) db.push_back(Db(ToneLevel(out, hz, kRate) / ToneLevel(in, hz, kRate)));
    const double target = db.front() - 3.0;
    for (size_t k = 1; k < tones.size(); ++k) {
        if (db[k] > target) continue;
        const double t = (db[k - 1] - target) / (db[k - 1] - db[k]);
        return tones[k - 1] * std::pow(tones[k] / tones[k - 1], t);
    }
    return tones.back();
}

struct Played {
    std::vector<float> in, out;
};

// Plays the multi-tone through the effect; before each block `before(e, block start)` acts
// as the host does (setParameter) and `midi(block start)` gives controller values to send.
Played Play(size_t blocks, const std::function<void(vst::AEffect*, size_t)>& before,
            const std::function<int(size_t)>& cc74 = {}) {
    TestHost host;
    EffectUnderTest e(kFilterEffect);
    EXPECT_TRUE(e.ok());
    e.Start(kRate, kBlock);
    Played r;
    r.in = MultiTone(blocks * kBlock);
    std::vector<std::vector<float>> ins(2), outs(2);
    std::vector<vst::VstMidiEvent> events(1);  // read by the next process call
    for (size_t b = 0; b < blocks; ++b) {
        const size_t t = b * kBlock;
        if (before) before(e.aeffect(), t);
        if (cc74) {
            events[0].type = vst::kVstMidiType;
            events[0].byteSize = static_cast<int32_t>(sizeof events[0]) - 8;
            events[0].midiData[0] = static_cast<char>(0xB0);
            events[0].midiData[1] = 74;
            events[0].midiData[2] = static_cast<char>(cc74(t));
            e.SendMidi(events);
        }
        ins.assign(static_cast<size_t>(e.aeffect()->numInputs),
                   std::vector<float>(r.in.begin() + static_cast<std::ptrdiff_t>(t),
                                      r.in.begin() + static_cast<std::ptrdiff_t>(t + kBlock)));
        outs.assign(static_cast<size_t>(e.aeffect()->numOutputs), std::vector<float>(kBlock));
        e.Run(ins, outs, kBlock);
        r.out.insert(r.out.end(), outs[0].begin(), outs[0].end());
    }
    return r;
}

// The volts a normalised host value gives the cutoff.
double Volts(double x) {
    return kLoVolts + (kHiVolts - kLoVolts) * x;
}

// A host ramp of the cutoff parameter, set at every block start, moves the measured -3 dB
// point along with it: in each stretch of the ramp it is where the same cutoff, set once and
// held, puts it, and it rises by about an octave per volt.
TEST(HostAutomation, ACutoffRampMovesTheMinus3dBPoint) {
    constexpr size_t kWindow = 16384;
    constexpr size_t kWindows = 5;
    const size_t blocks = kWindows * kWindow / kBlock;
    const double x0 = 0.3, x1 = 0.6;  // 5.8 V (770 Hz) to 7.6 V (2.7 kHz)
    const auto ramp = [&](size_t t) {
        return x0 + (x1 - x0) * static_cast<double>(t) / static_cast<double>(blocks * kBlock);
    };
    const Played r = Play(blocks, [&](vst::AEffect* a, size_t t) {
        a->setParameter(a, 0, static_cast<float>(ramp(t)));
    });
    ASSERT_EQ(r.out.size(), blocks * kBlock);

    double first = 0.0;
    for (size_t w = 0; w < kWindows; ++w) {
        const size_t from = w * kWindow;
        const double x = ramp(from + kWindow / 2);
        const double measured =
            Minus3dB(Window(r.in, from, kWindow), Window(r.out, from, kWindow));
        const Played held = Play(kWindow / kBlock, [&](vst::AEffect* a, size_t t) {
            if (t == 0) a->setParameter(a, 0, static_cast<float>(x));
        });
        const double reference = Minus3dB(held.in, held.out);
        SCOPED_TRACE(testing::Message() << "window " << w << " at " << Volts(x) << " V: "
                                        << measured << " Hz, held " << reference << " Hz");
        EXPECT_NEAR(std::log2(measured / reference), 0.0, 0.03);
        if (w == 0) first = measured;
        EXPECT_NEAR(std::log2(measured / first), Volts(x) - Volts(ramp(kWindow / 2)), 0.15);
    }
}

// A MIDI controller sweep on the controller the slider answers to gives the same sound as
// the host setting the same values at the same times.
TEST(HostAutomation, AControllerSweepSoundsAsTheSameHostAutomation) {
    constexpr size_t kBlocks = 64;
    const auto data = [](size_t t) { return static_cast<int>(20 + (t / kBlock) % 100); };
    const Played by_midi = Play(kBlocks, {}, data);
    const Played by_host = Play(kBlocks, [&](vst::AEffect* a, size_t t) {
        // The automator's scale: 127 in the MSB is full scale.
        a->setParameter(a, 0, static_cast<float>(data(t) * 128) * 6.151575e-05f);
    });
    ASSERT_EQ(by_midi.out.size(), by_host.out.size());
    EXPECT_EQ(by_midi.out, by_host.out);
    const Played fixed = Play(kBlocks, {});
    EXPECT_NE(by_midi.out, fixed.out) << "the sweep changed the sound";
}

// Host automation on the host's audio thread, every block: nothing is allocated there.
TEST(HostAutomation, AutomatingFromTheAudioThreadAllocatesNothing) {
    TestHost host;
    EffectUnderTest e(kFilterEffect);
    ASSERT_TRUE(e.ok());
    e.Start(kRate, kBlock);
    vst::AEffect* a = e.aeffect();
    std::vector<float> in(kBlock, 0.1f), left(kBlock), right(kBlock);
    float* ins[] = {in.data(), in.data()};
    float* outs[] = {left.data(), right.data()};
    size_t allocations = 0;
    std::thread audio([&] {
        a->processReplacing(a, ins, outs, kBlock);  // the engine's first call
        AllocationCounter counter;
        for (int i = 0; i < 300; ++i) {
            a->setParameter(a, 0, static_cast<float>(i % 100) / 100.0f);
            a->processReplacing(a, ins, outs, kBlock);
        }
        allocations = counter.count();
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    e.Dispatch(vst::effIdle);
    EXPECT_FLOAT_EQ(a->getParameter(a, 0), 0.99f);
}

}  // namespace
}  // namespace md::test
