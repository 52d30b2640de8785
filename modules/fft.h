// Radix-2 fast Fourier transforms of a size fixed at construction (a power of two), for the
// analysers' spectra.
//
// The constructor builds the bit-reversal and twiddle tables (setup thread: it allocates);
// the transforms run in place on the caller's buffer, allocate nothing and may run on the
// audio thread. One object may serve several threads at once: the transforms only read it.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace md {

class ComplexFft {
public:
    // 2^log2_size points; log2_size from 1 to 20.
    explicit ComplexFft(int log2_size);

    int size() const { return static_cast<int>(bit_reverse_.size()); }

    // The forward transform X[k] = sum x[n] e^(-2 pi i n k / N), unscaled, in place.
    // `data` holds size() values (fewer: nothing is done).
    void Forward(std::span<std::complex<float>> data) const;

private:
    std::vector<uint32_t> bit_reverse_;
    std::vector<std::complex<float>> twiddle_;  // e^(-2 pi i k / N), k < N/2
};

// The forward transform of real input, packed in place: size() samples in, and out
// data[0] = X[0] (the DC term), data[1] = X[N/2] (the Nyquist term), both real, and
// data[2k], data[2k+1] = Re X[k], Im X[k] for 0 < k < N/2 (the other half mirrors these).
class RealFft {
public:
    // 2^log2_size real points; log2_size from 2 to 21.
    explicit RealFft(int log2_size);

    int size() const { return 2 * half_.size(); }

    void Forward(std::span<float> data) const;

private:
    ComplexFft half_;                            // the N/2-point transform of even/odd pairs
    std::vector<std::complex<float>> twiddle_;  // e^(-2 pi i k / N), k < N/2
};

}  // namespace md
