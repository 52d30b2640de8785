// The coefficient tables the filters share, indexed by pitch (entry i is the pitch voltage
// i * 10 / 512, so Lookup(x) takes a pitch sample 0 <= x <= 1) or by normalised frequency.
// They replace exp and cos in the common case: 1 V/octave with Pitch at or above 0 V.
//
// Each call answers the table of the current sample rate (where it depends on it), filling
// it on first use. Setup only (Open).
#pragma once

#include <cmath>

namespace md {

class ULookup;

// "ug_filter_sv Cutoff": the SV filter's frequency coefficient 2 pi f / rate.
const ULookup* SvCutoffTable(float sample_rate);
// "ug_filter_sv Resonance Limit": the largest stable frequency coefficient per resonance
// (read without interpolation at floor(512 r)).
const ULookup* SvResonanceLimitTable();
// "1 pole l": the one-pole coefficient exp(-2 pi f / rate).
const ULookup* OnePoleTable(float sample_rate);
// "ug_filter_allpass A": exp(-2 pi x); "ug_filter_allpass B": 2 cos(2 pi x).
const ULookup* AllpassATable();
const ULookup* AllpassBTable();
// "Moog LP Scale" and "Moog LP kp": the ladder's resonance scale and k.
const ULookup* MoogScaleTable(float sample_rate);
const ULookup* MoogKpTable(float sample_rate);

// Cutoff frequency in Hz of a pitch sample: 1 V/octave (5 V = 440 Hz) or 1 V/kHz.
inline float PitchToHz(float x, bool khz) {
    return khz ? 10000.0f * x : 440.0f * std::exp2(10.0f * x - 5.0f);
}

}  // namespace md
