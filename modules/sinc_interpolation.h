// The "Sine-C Interpolation" table: an 8-tap windowed-sinc kernel at 32 sub-sample
// positions, for players that read samples at fractional positions.
//
// Row i (entries 8i .. 8i+7) interpolates at the fraction i/32 past sample n:
//     y(n + i/32) = sum over j of table[8i + j] * x[n - 3 + j]
// Row 32 is row 0 one tap later (the fraction 1), so a reader may interpolate between rows
// without a wrap test. Every row sums to 1.
#pragma once

namespace md {

class ULookup;

// The shared table (320 floats, not rate dependent), filled on first use. Setup only.
const ULookup* SineCInterpolationTable();

}  // namespace md
