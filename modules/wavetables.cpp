#include "modules/wavetables.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <numbers>

namespace md {

void Uwavetable::Store(int j, float v) {
    if (std::fabs(v) < 1e-20f) v = 0.0f;
    data_[static_cast<size_t>(j)] = v;
}

void BuildWavetableSet(WavetableSet& set, std::span<const Partial> partials, double gain,
                       bool cosine, bool smooth) {
    set.clear();
    const auto n = static_cast<int>(partials.size());
    if (n == 0) return;
    constexpr double kPi = 3.1415927410125732;  // pi as a float, as the roll-off is defined
    const double s = std::sqrt(2.0);
    const double one_semitone_down = std::pow(2.0, -1.0 / 12.0);
    const double two_semitones_down = std::pow(2.0, -1.0 / 6.0);
    // One exact cycle of the basis, so that entries 512 and 513 repeat entries 0 and 1.
    std::array<double, 512> basis;
    for (int j = 0; j < 512; ++j) {
        const double angle = j * (2.0 * std::numbers::pi / 512.0);
        basis[static_cast<size_t>(j)] = cosine ? std::cos(angle) : std::sin(angle);
    }

    int i = 0;
    while (i < n) {
        const int m = i;  // the highest partial of this table
        const double hm = partials[static_cast<size_t>(m)].harmonic;
        if (m == n - 1) {
            i = n;
        } else {
            i = m + 1;
            while (i < n - 1 && partials[static_cast<size_t>(i)].harmonic < s * hm) ++i;
        }
        auto table = std::make_unique<Uwavetable>();
        table->harmonics = static_cast<int32_t>(hm);
        const auto upper = static_cast<uint32_t>(2147483648.0 / hm * two_semitones_down);
        table->upper_bound = upper;
        std::vector<double> amp(static_cast<size_t>(m) + 1);
        for (int k = 0; k <= m; ++k) {
            const Partial& p = partials[static_cast<size_t>(k)];
            double a = p.amplitude * gain * 0.5;
            if (smooth) a *= 0.54 + 0.46 * std::cos((p.harmonic - 1) * kPi / (m + 1));
            amp[static_cast<size_t>(k)] = a;
        }
        for (int j = 0; j < Uwavetable::kEntries; ++j) {
            double sum = 0.0;
            for (int k = 0; k <= m; ++k) {
                const auto h = static_cast<int64_t>(partials[static_cast<size_t>(k)].harmonic);
                sum += amp[static_cast<size_t>(k)] * basis[static_cast<size_t>((h * j) % 512)];
            }
            table->Store(j, static_cast<float>(sum));
        }
        table->filled = true;
        set.insert(set.begin(), std::move(table));
        if (set.size() >= 2) {
            // The table built before (fewer harmonics) hands over to this one below `upper`,
            // and takes over again only a semitone lower: no flapping on a steady pitch.
            set[1]->lower_bound = upper;
            set[1]->fade_bound = static_cast<uint32_t>(upper * one_semitone_down);
        }
    }
    set[0]->lower_bound = 0;
    set[0]->fade_bound = 0;
}

namespace {

std::vector<Partial> SawPartials() {
    std::vector<Partial> p;
    for (int k = 0; k < 256; ++k) p.push_back({k + 1, -1.0 / (k + 1)});
    return p;
}

std::vector<Partial> TrianglePartials() {
    std::vector<Partial> p;
    for (int k = 0; k < 128; ++k) {
        const double h = 2 * k + 1;
        p.push_back({2 * k + 1, ((k & 1) ? -1.0 : 1.0) / (h * h)});
    }
    return p;
}

std::unique_ptr<const Wavetables> Build() {
    auto w = std::make_unique<Wavetables>();
    const Partial fundamental[] = {{1, 1.0}};
    BuildWavetableSet(w->sine, fundamental, 1.0, false, true);
    BuildWavetableSet(w->cosine, fundamental, 1.0, true, true);
    const std::vector<Partial> saw = SawPartials();
    BuildWavetableSet(w->saw_smooth, saw, 0.64, false, true);
    BuildWavetableSet(w->saw_plain, saw, 0.64, false, false);
    BuildWavetableSet(w->triangle, TrianglePartials(), 0.81, false, false);
    w->silent.filled = true;
    w->silent.upper_bound = 0xFFFFFFFFu;
    w->silent.lower_bound = w->sine[0]->upper_bound;
    w->silent.fade_bound = w->sine[0]->upper_bound;
    // Other modules draw from the C library's generator; give it a different start each run.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return w;
}

}  // namespace

const Wavetables& SharedWavetables() {
    // Built once for the whole process (the bounds do not depend on the sample rate), so an
    // engine never sees a set rebuilt under it; concurrent first callers wait here. Freed with
    // the library: a host loads and unloads a plug-in many times, and no engine outlives it.
    static const std::unique_ptr<const Wavetables> sets = Build();
    return *sets;
}

}  // namespace md
