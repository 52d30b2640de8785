/*
 * Switches the calling thread's floating-point control register to flush denormals and puts it
 * back, through MXCSR on x86 or FPCR on 64-bit ARM; elsewhere every operation does nothing and
 * Active reports false. Both guard classes save the register on construction and compare against
 * it in their destructor.
 */
#include "platform/denormals.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define MD_DENORMALS_SSE 1
#elif defined(__aarch64__)
#define MD_DENORMALS_ARM64 1
#endif

namespace md::platform {

namespace {

#if defined(MD_DENORMALS_SSE)
// MXCSR: flush-to-zero (bit 15) and denormals-are-zero (bit 6).
constexpr uint64_t kFlushBits = 0x8040;
uint64_t ReadMode() {
    return _mm_getcsr();
}
void WriteMode(uint64_t mode) {
    _mm_setcsr(static_cast<unsigned int>(mode));
}
#elif defined(MD_DENORMALS_ARM64)
// FPCR: flush-to-zero (bit 24) covers both results and operands.
constexpr uint64_t kFlushBits = uint64_t{1} << 24;
uint64_t ReadMode() {
    uint64_t mode;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(mode));
    return mode;
}
void WriteMode(uint64_t mode) {
    __asm__ __volatile__("msr fpcr, %0" : : "r"(mode));
}
#else
constexpr uint64_t kFlushBits = 0;
uint64_t ReadMode() {
    return 0;
}
void WriteMode(uint64_t) {}
#endif

}  // namespace

DenormalsFlushed::DenormalsFlushed() : saved_(ReadMode()) {
    // Writes only when some flush bit is missing; if all were already set, the destructor leaves
    // the register alone too.
    if ((saved_ & kFlushBits) != kFlushBits) WriteMode(saved_ | kFlushBits);
}

DenormalsFlushed::~DenormalsFlushed() {
    if ((saved_ & kFlushBits) != kFlushBits) WriteMode(saved_);
}

FloatModeKept::FloatModeKept() : saved_(ReadMode()) {}

FloatModeKept::~FloatModeKept() {
    // Restores the whole saved word, so any mode change made inside the scope is undone, not just
    // the flush bits; an unchanged register is not rewritten.
    if (ReadMode() != saved_) WriteMode(saved_);
}

bool DenormalsFlushed::Active() {
    return kFlushBits != 0 && (ReadMode() & kFlushBits) == kFlushBits;
}

}  // namespace md::platform
