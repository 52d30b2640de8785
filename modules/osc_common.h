// Small inline pieces the oscillators share: the interpolating table read on a 32-bit phase
// and the phase-modulation offset. Audio thread; no allocation.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "modules/sse_lanes.h"

namespace md {

// Reads a 514-entry wave table at a 32-bit phase: the top 9 bits index the table, the low 23
// bits, placed in a float mantissa, interpolate to the next entry.
inline float TableRead(const float* d, uint32_t phase) {
    const uint32_t i = phase >> 23;
    const float frac = std::bit_cast<float>(0x3F800000u | (phase & 0x7FFFFFu)) - 1.0f;
    return d[i] + (d[i + 1] - d[i]) * frac;
}

#if MD_SSE_LANES
// TableRead at four phases at once, with the same operations per lane.
inline __m128 TableRead4(const float* d, __m128i phase) {
    alignas(16) uint32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), _mm_srli_epi32(phase, 23));
    const __m128i mantissa =
        _mm_or_si128(_mm_and_si128(phase, _mm_set1_epi32(0x7FFFFF)), _mm_set1_epi32(0x3F800000));
    const __m128 frac = _mm_sub_ps(_mm_castsi128_ps(mantissa), _mm_set1_ps(1.0f));
    const __m128 a = _mm_setr_ps(d[i[0]], d[i[1]], d[i[2]], d[i[3]]);
    const __m128 b = _mm_setr_ps(d[i[0] + 1], d[i[1] + 1], d[i[2] + 1], d[i[3] + 1]);
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), frac));
}
#endif

// Phase Mod x PM Depth as a phase: 1.0 x 1.0 is one whole cycle, and the value wraps modulo
// 2^32. Input that is not a number moves nothing.
inline uint32_t PmOffset(float phase_mod, float depth) {
    const auto v = static_cast<float>(static_cast<double>(phase_mod) * depth * 4294967296.0);
    if (std::fabs(v) < 9.0e18f) return static_cast<uint32_t>(static_cast<int64_t>(v));
    if (!std::isfinite(v)) return 0;
    return static_cast<uint32_t>(
        static_cast<int64_t>(std::fmod(static_cast<double>(v), 4294967296.0)));
}

// True while a sync input counts as low (at or below 0 V; a sample that is not a number
// counts as low too, so it can never start a cycle).
inline bool SyncLow(float v) {
    return !(v > 0.0f);
}

}  // namespace md
