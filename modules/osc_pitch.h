// Pitch voltage to phase increment, shared by the oscillators: the "osc pitch lookup" table
// (one per sample rate) and the conversion that reads it.
//
// A phase increment is the phase advance per sample of an unsigned 32-bit accumulator in
// which 2^32 is one cycle: f * 2^32 / sample_rate.
#pragma once

#include <bit>
#include <cstdint>

namespace md {

class ULookup_Integer;

// Values of the "Freq Scale" parameter.
enum FreqScale : int16_t { kVoltPerOctave = 0, kVoltPerKhz = 1 };

// The "osc pitch lookup" table of the current sample rate, filled on first use: entry i is
// the increment of the pitch voltage 8 + i/512 (514 entries). Setup only (Open).
const ULookup_Integer* OscPitchTable(float sample_rate);

// Converts pitch samples (1.0 = 10 V) to increments for one sample rate. Init is setup only;
// the conversions run on the audio thread (no allocation, no locks).
class PitchConverter {
public:
    // Takes this rate's pitch table (filling it if needed) and the rate itself.
    void Init(float sample_rate);

    // 1 V/octave: 440 * 2^(10x - 5) Hz. Saturates at 0xFFFFFFFF; very low pitches give 0.
    uint32_t Octave(float x) const {
        double v = 10.0 * static_cast<double>(x);
        if (!(v > -1000.0)) v = -1000.0;  // also NaN: the pitch is out of hearing either way
        if (v > 1000.0) v = 1000.0;
        // Adding 1.5 * 2^20 puts the unit bit of v at bit 32 of the mantissa: the low word
        // is the fraction in 32 bits, the high word minus that of 1.5 * 2^20 is floor(v).
        const uint64_t bits = std::bit_cast<uint64_t>(v + 1572864.0);
        const auto fraction = static_cast<uint32_t>(bits);
        const auto octave = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32) - 0x41380000u);
        const uint32_t idx = fraction >> 23;
        const uint32_t rest = fraction & 0x7FFFFFu;
        const uint32_t base =
            table_[idx] +
            static_cast<uint32_t>((static_cast<uint64_t>(rest) * (table_[idx + 1] - table_[idx])) >>
                                  23);
        if (octave > 8) {
            const int shift = octave - 8;
            if (shift > 8 || (base >> (32 - shift)) != 0) return 0xFFFFFFFFu;
            return base << shift;
        }
        const int shift = 8 - octave;
        return shift > 31 ? 0u : base >> shift;
    }

    // 1 V/kHz: 10000 * x Hz, limited to 0 .. half the sample rate.
    uint32_t Khz(float x) const {
        float f = 10000.0f * x;
        if (f >= half_rate_) f = half_rate_;
        if (!(f > 0.0f)) f = 0.0f;
        return static_cast<uint32_t>(static_cast<double>(f) * per_hz_ + 0.5);
    }

    template <bool kKhz>
    uint32_t Convert(float x) const {
        if constexpr (kKhz) {
            return Khz(x);
        } else {
            return Octave(x);
        }
    }
    uint32_t Convert(float x, int16_t freq_scale) const {
        return freq_scale == kVoltPerKhz ? Khz(x) : Octave(x);
    }

private:
    const uint32_t* table_ = nullptr;
    float half_rate_ = 22050.0f;
    double per_hz_ = 0.0;  // 2^32 / sample_rate
};

}  // namespace md
