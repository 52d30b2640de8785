/*
 * Builds the coefficient tables the filters share. Each public function hands Table a name, a key
 * and an entry formula, and Table asks SharedTable for that table and fills 514 float entries. The
 * key is RateKey(sample_rate) for tables that depend on the sample rate and -1 for those that
 * don't. In the frequency tables, an entry's frequency is limited to just below or at half the
 * sample rate.
 */
#include "modules/filter_tables.h"

#include <algorithm>

#include "modules/lookup_table.h"

namespace md {

namespace {

constexpr int kEntries = 514;
constexpr double kTwoPi = 6.2831855;

// The frequency of entry i: the pitch voltage i * 0.01953125 at 1 V/octave.
double EntryHz(int i) {
    // Entry 256 is pitch 256 × 0.01953125 = 5 V, so it gives 440 × 2^0 = 440 Hz; entry 0 gives 440
    // / 32 = 13.75 Hz.
    return 440.0 * std::pow(2.0, i * 0.01953125 - 5.0);
}

template <class Entry>
const ULookup* Table(const char* name, int32_t key, Entry entry) {
    return SharedTable<ULookup>(name, key, [&](ULookup& t) {
        t.Resize(kEntries);
        for (int i = 0; i < kEntries; ++i) t.data()[i] = static_cast<float>(entry(i));
    });
}

// The ladder's k at normalised frequency g (1 = Nyquist).
double MoogK(double g) {
    return 3.6 * g - 1.6 * g * g - 1.0;
}

double MoogG(int i, double rate) {
    // Frequency limited to half the rate, then scaled so half the rate is 1. At 44100, entry 256
    // gives 440 / 44100 × 2 ≈ 0.01995.
    return std::min(EntryHz(i), rate * 0.5) / rate * 2.0;
}

}  // namespace

const ULookup* SvCutoffTable(float sample_rate) {
    const double rate = sample_rate;
    // Largest value is π, reached once EntryHz passes half the rate. At 48000, entry 256 gives 2π
    // × 440 / 48000 ≈ 0.0576.
    return Table("ug_filter_sv Cutoff", RateKey(sample_rate),
                 [rate](int i) { return std::min(EntryHz(i), rate * 0.5) / rate * kTwoPi; });
}

const ULookup* SvResonanceLimitTable() {
    // Key -1 because it depends only on the entry. Entry 0 gives 7.8 × 0.1 = 0.78, and the value
    // grows with i.
    return Table("ug_filter_sv Resonance Limit", -1,
                 [](int i) { return ((i * 0.000025 + 0.009) * i + 7.8) * 0.1; });
}

const ULookup* OnePoleTable(float sample_rate) {
    const double rate = sample_rate;
    return Table("1 pole l", RateKey(sample_rate), [rate](int i) {
        // Limiting to 0.495 of the rate keeps the exponent's size at or below about 3.11, so the
        // coefficient stays in (0, 1).
        return std::exp(-kTwoPi / rate * std::min(EntryHz(i), rate * 0.495));
    });
}

const ULookup* AllpassATable() {
    return Table("ug_filter_allpass A", -1, [](int i) { return std::exp(-i * kTwoPi / 512.0); });
}

const ULookup* AllpassBTable() {
    return Table("ug_filter_allpass B", -1,
                 [](int i) { return 2.0 * std::cos(i * kTwoPi / 512.0); });
}

const ULookup* MoogScaleTable(float sample_rate) {
    const double rate = sample_rate;
    return Table("Moog LP Scale", RateKey(sample_rate), [rate](int i) {
        const double p = (MoogK(MoogG(i, rate)) + 1.0) * 0.5;
        return std::exp((1.0 - p) * 1.386249);
    });
}

const ULookup* MoogKpTable(float sample_rate) {
    const double rate = sample_rate;
    return Table("Moog LP kp", RateKey(sample_rate), [rate](int i) { return MoogK(MoogG(i, rate)); });
}

}  // namespace md
