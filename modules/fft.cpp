#include "modules/fft.h"

#include <cassert>
#include <numbers>
#include <utility>

namespace md {
namespace {

std::vector<std::complex<float>> Twiddles(size_t n) {
    std::vector<std::complex<float>> t(n / 2);
    for (size_t k = 0; k < t.size(); ++k) {
        // Computed in double so the large transforms keep their accuracy.
        const double a = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        t[k] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    }
    return t;
}

}  // namespace

ComplexFft::ComplexFft(int log2_size) {
    assert(log2_size >= 1 && log2_size <= 20);
    const uint32_t n = 1u << log2_size;
    bit_reverse_.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t r = 0;
        for (int b = 0; b < log2_size; ++b) r |= ((i >> b) & 1u) << (log2_size - 1 - b);
        bit_reverse_[i] = r;
    }
    twiddle_ = Twiddles(n);
}

void ComplexFft::Forward(std::span<std::complex<float>> data) const {
    const size_t n = bit_reverse_.size();
    if (data.size() < n) return;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = bit_reverse_[i];
        if (i < j) std::swap(data[i], data[j]);
    }
    // Iterative butterflies: spans of 2, 4, ... n, each using every (n / span)-th twiddle.
    for (size_t span = 2; span <= n; span *= 2) {
        const size_t half = span / 2;
        const size_t step = n / span;
        for (size_t start = 0; start < n; start += span) {
            for (size_t k = 0; k < half; ++k) {
                const std::complex<float> t = twiddle_[k * step] * data[start + k + half];
                data[start + k + half] = data[start + k] - t;
                data[start + k] += t;
            }
        }
    }
}

RealFft::RealFft(int log2_size) : half_(log2_size - 1), twiddle_(Twiddles(size_t{1} << log2_size)) {}

void RealFft::Forward(std::span<float> data) const {
    const size_t n = static_cast<size_t>(size());
    if (data.size() < n) return;
    // The even and odd samples as the real and imaginary parts of one half-size transform.
    static_assert(sizeof(std::complex<float>) == 2 * sizeof(float));
    const std::span<std::complex<float>> z(reinterpret_cast<std::complex<float>*>(data.data()),
                                           n / 2);
    half_.Forward(z);
    // Untangle: X[k] = E[k] + w^k O[k], with E, O the transforms of the even and odd samples,
    // E[k] = (Z[k] + conj Z[N/2-k]) / 2 and O[k] = (Z[k] - conj Z[N/2-k]) / 2i.
    const std::complex<float> z0 = z[0];
    z[0] = {z0.real() + z0.imag(), z0.real() - z0.imag()};
    for (size_t k = 1; k <= n / 4; ++k) {
        const size_t m = n / 2 - k;
        const std::complex<float> a = z[k];
        const std::complex<float> b = std::conj(z[m]);
        const std::complex<float> even = 0.5f * (a + b);
        const std::complex<float> odd = std::complex<float>(0.0f, -0.5f) * (a - b);
        const std::complex<float> xk = even + twiddle_[k] * odd;
        // X[N/2 - k] = conj(E[k] - w^k O[k]), from the same pair.
        const std::complex<float> xm = std::conj(even - twiddle_[k] * odd);
        z[k] = xk;
        z[m] = xm;
    }
}

}  // namespace md
