// The transforms against a direct evaluation of the DFT sum, for complex and real input.
#include "modules/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace md {
namespace {

// Sums the DFT directly in double precision for reference values. `j * k % n` wraps the exponent
// index into one turn before it becomes an angle. For example, with n = 8, j = 5 and k = 3, the
// index is 15 % 8 = 7, which gives an angle of -2π·7/8.
std::vector<std::complex<double>> Dft(const std::vector<std::complex<float>>& x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (size_t k = 0; k < n; ++k) {
        for (size_t j = 0; j < n; ++j) {
            const double a = -2.0 * std::numbers::pi * static_cast<double>(j * k % n) /
                             static_cast<double>(n);
            out[k] += std::complex<double>(x[j]) * std::complex<double>(std::cos(a), std::sin(a));
        }
    }
    return out;
}

// A fixed seed makes each size's input repeatable. Both the real and imaginary parts are drawn
// uniformly from [-1, 1).
std::vector<std::complex<float>> Noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<std::complex<float>> x(n);
    for (auto& v : x) v = {u(rng), u(rng)};
    return x;
}

TEST(Fft, ComplexTransformMatchesTheDftSum) {
    for (const int log2 : {1, 2, 3, 6, 10}) {
        SCOPED_TRACE(log2);
        const size_t n = size_t{1} << log2;
        std::vector<std::complex<float>> x = Noise(n, 7 + log2);
        const auto expected = Dft(x);
        ComplexFft(log2).Forward(x);
        for (size_t k = 0; k < n; ++k) {
            // The tolerance grows with the length because float rounding piles up over the sum. At
            // n = 1024 it is 2e-5 · 1024 ≈ 0.02.
            EXPECT_NEAR(x[k].real(), expected[k].real(), 2e-5 * n) << k;
            EXPECT_NEAR(x[k].imag(), expected[k].imag(), 2e-5 * n) << k;
        }
    }
}

TEST(Fft, RealTransformPacksDcNyquistAndTheLowerHalf) {
    for (const int log2 : {2, 3, 5, 10}) {
        SCOPED_TRACE(log2);
        const size_t n = size_t{1} << log2;
        const std::vector<std::complex<float>> noise = Noise(n, 3 + log2);
        std::vector<float> data(n);
        std::vector<std::complex<float>> as_complex(n);
        for (size_t i = 0; i < n; ++i) {
            data[i] = noise[i].real();
            as_complex[i] = {noise[i].real(), 0.0f};
        }
        const auto expected = Dft(as_complex);
        RealFft(log2).Forward(data);
        const double tol = 2e-5 * n;
        // For real input, the DC and Nyquist bins have zero imaginary parts. So data[0] holds the
        // real part of bin 0 and data[1] the real part of bin n/2.
        EXPECT_NEAR(data[0], expected[0].real(), tol);
        EXPECT_NEAR(data[1], expected[n / 2].real(), tol);
        for (size_t k = 1; k < n / 2; ++k) {
            // Bins 1 to n/2 - 1 follow as (real, imaginary) pairs. The upper half mirrors them, so
            // it is not stored.
            EXPECT_NEAR(data[2 * k], expected[k].real(), tol) << k;
            EXPECT_NEAR(data[2 * k + 1], expected[k].imag(), tol) << k;
        }
    }
}

TEST(Fft, ATonePeaksInItsBin) {
    // 1024 points of a cosine with 23 periods: all its energy in bin 23 (and the mirror).
    RealFft fft(10);
    std::vector<float> data(1024);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<float>(std::cos(2.0 * std::numbers::pi * 23.0 * i / 1024.0));
    }
    fft.Forward(data);
    for (size_t k = 1; k < 512; ++k) {
        const float m = std::hypot(data[2 * k], data[2 * k + 1]);
        // A unit cosine over 1024 points puts a magnitude of n/2 = 512 into bin 23. Every other
        // stored bin stays near zero.
        EXPECT_NEAR(m, k == 23 ? 512.0f : 0.0f, 1e-2f) << k;
    }
}

TEST(Fft, ABufferTooShortIsLeftAlone) {
    std::vector<float> data = {1, 2, 3};
    // RealFft(2) works on 4 values, so three are too few. The test expects the buffer to come back
    // unchanged.
    RealFft(2).Forward(data);
    EXPECT_EQ(data, (std::vector<float>{1, 2, 3}));
}

}  // namespace
}  // namespace md
