// How much the "Oscillator" saw aliases at 44.1 kHz: the strongest component that is not a
// harmonic of the note, relative to the fundamental. Prints the figures it measures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "sound_test_rig.h"

namespace md::test {
namespace {

constexpr double kRate = 44100.0;

// Level in dB (relative to the fundamental) of the strongest spectral peak that lies more
// than 12 bins from every harmonic, between 20 Hz and Nyquist. The deep window's side lobes
// (-180 dB) leave the measurement to the signal.
double WorstAliasDb(const std::vector<float>& out, double hz) {
    const auto mag = Spectrum(Window(out, 4096, 65536), true);
    const double bin_hz = kRate / (2.0 * static_cast<double>(mag.size()));
    const double fundamental = PeakNear(mag, hz, kRate);
    double worst = 0.0;
    for (size_t b = static_cast<size_t>(20.0 / bin_hz); b < mag.size(); ++b) {
        const double f = static_cast<double>(b) * bin_hz;
        const double nearest = std::round(f / hz) * hz;
        if (nearest > 0.0 && std::fabs(f - nearest) <= 12 * bin_hz) continue;
        worst = std::max(worst, mag[b]);
    }
    return Db(worst / fundamental);
}

TEST(OscillatorAliasing, SawStaysFortyDecibelsBelowTheNote) {
    for (const char* khz : {"1", "5", "10"}) {
        Rig rig(
            "root \"Container\" title \"Root\" {\n"
            "  module osc \"Oscillator\" title \"Osc\"\n"
            "  set osc.\"Freq Scale\" = \"1\"\n"
            "  set osc.\"Pitch\" = \"" +
            std::string(khz) +
            "\"\n"
            "}\n");
        UPlug* out = rig.Record("Osc", "Audio Out");
        rig.Run(4096 + 65536);
        const double db = WorstAliasDb(rig.Recorded(out), std::stod(khz) * 1000.0);
        std::printf("saw at %s kHz, 44.1 kHz: strongest non-harmonic component %.1f dB\n", khz, db);
        EXPECT_LT(db, -40.0) << khz << " kHz";
    }
}

}  // namespace
}  // namespace md::test
