// The numeric hygiene modules, judged on the bit pattern (so the processor's flush modes
// don't hide what they look for): a single-precision denormal has exponent bits 0 and a
// mantissa other than 0.
//   "Denormal Detector" (ug_denormal_detect): 5.0 (50 V) for each denormal input sample, else 0.
//   "Denormal Cleaner" (ug_denormal_stop): the input with each denormal replaced by 0.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "modules/math_base.h"

namespace md {

inline bool IsDenormalBits(float x) {
    const auto bits = std::bit_cast<uint32_t>(x);
    return (bits & 0x7f800000u) == 0 && (bits & 0x007fffffu) != 0;
}

class ug_denormal_detect : public UnaryKernels<ug_denormal_detect> {
public:
    static float Op(float x) { return IsDenormalBits(x) ? 5.0f : 0.0f; }
    std::unique_ptr<ug_base> CreateInstance() const override;
};

class ug_denormal_stop : public UnaryKernels<ug_denormal_stop> {
public:
    // Masks the bits rather than comparing floats, which flush-to-zero modes would change.
    static float Op(float x) {
        const auto bits = std::bit_cast<uint32_t>(x);
        const uint32_t keep = IsDenormalBits(x) ? 0u : bits;
        return std::bit_cast<float>(keep);
    }
    std::unique_ptr<ug_base> CreateInstance() const override;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kDenormalDescriptions[] = {
    {"Denormal Detector", ModuleCategory::kSystem, ModuleSide::kAudio,
     "A diagnostic: 50 V for each denormal sample on its input (a number too small to hear that "
     "makes processors slow), 0 V otherwise."},
    {"Denormal Cleaner", ModuleCategory::kSystem, ModuleSide::kAudio,
     "Replaces denormal samples (numbers too small to hear that make processors slow) with 0 and "
     "passes everything else unchanged."},
};

}  // namespace md
