#include "modules/sinc_interpolation.h"

#include <cmath>
#include <numbers>

#include "modules/lookup_table.h"

namespace md {

namespace {

// sin(pi x / 32) / (pi x / 32), windowed by cos^2(pi x / 256): x in 1/32 samples.
double Kernel(int x) {
    if (x == 0) return 1.0;
    const double a = std::numbers::pi * x / 32.0;
    const double window = std::cos(std::numbers::pi * x / 256.0);
    return std::sin(a) / a * window * window;
}

}  // namespace

const ULookup* SineCInterpolationTable() {
    return SharedTable<ULookup>("Sine-C Interpolation", -1, [](ULookup& t) {
        t.Resize(320);
        float* d = t.data();
        for (int i = 0; i < 32; ++i) {
            for (int j = 0; j < 8; ++j) d[8 * i + j] = static_cast<float>(Kernel(96 + i - 32 * j));
        }
        d[256] = 0.0f;
        for (int j = 0; j < 8; ++j) d[257 + j] = d[j];
        for (int r = 0; r <= 32; ++r) {
            double sum = 0.0;
            for (int j = 0; j < 8; ++j) sum += d[8 * r + j];
            for (int j = 0; j < 8; ++j) {
                float v = static_cast<float>(d[8 * r + j] / sum);
                if (std::fabs(v) < 1.17549435e-38f) v = 0.0f;
                d[8 * r + j] = v;
            }
        }
        // Entry 264 (row 0's last tap, one tap later) stays as it was: no row holds it.
    });
}

}  // namespace md
