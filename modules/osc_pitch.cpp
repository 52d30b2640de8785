/*
 * Fills the shared "osc pitch lookup" table once per sample rate, keyed by RateKey, with 514
 * rounded phase increments. PitchConverter::Init binds a converter to that table and keeps half
 * the rate and the increment per hertz.
 */
#include "modules/osc_pitch.h"

#include <algorithm>
#include <cmath>

#include "modules/lookup_table.h"

namespace md {

const ULookup_Integer* OscPitchTable(float sample_rate) {
    const float rate = sample_rate;
    return SharedTable<ULookup_Integer>("osc pitch lookup", RateKey(rate), [rate](ULookup_Integer& t) {
        t.Resize(514);
        for (int i = 0; i < 514; ++i) {
            const double volts = (i * 0.0001953125 + 0.8) * 10.0 - 5.0;  // 3 + i/512 octaves
            // Adding 0.5 rounds to the nearest increment; entry 0 is 3 V, 440 × 2^3 = 3520 Hz.
            const double inc = std::pow(2.0, volts) * 440.0 * 4294967296.0 / rate + 0.5;
            // Only a sample rate below about 7 kHz could overflow; saturate rather than wrap.
            t.data()[i] = static_cast<uint32_t>(std::min(inc, 4294967295.0));
        }
    });
}

void PitchConverter::Init(float sample_rate) {
    table_ = OscPitchTable(sample_rate)->data();
    half_rate_ = sample_rate * 0.5f;
    per_hz_ = 4294967296.0 / static_cast<double>(sample_rate);
}

}  // namespace md
