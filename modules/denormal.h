// The denormal guard of recursive filter states.
#pragma once

namespace md {

// Adding and removing 1e-18 turns values far below audio resolution (about 1e-25 and
// smaller, denormals included) into 0 and leaves audio values as they are. Applied to every
// recursive state a sample loop writes, so decaying states never reach the slow denormal
// range.
inline float FlushDenormal(float v) {
    return (v + 1e-18f) - 1e-18f;
}

}  // namespace md
