// The processor's handling of denormal floats. Recursive filters and decaying envelopes
// produce them as they fade out, and on most processors arithmetic on them costs many times
// the normal price; audio code treats them as zero.
#pragma once

#include <cstdint>

namespace md::platform {

// For its lifetime the calling thread flushes denormal results to zero and reads denormal
// operands as zero; the thread's previous mode comes back when it ends. Cheap enough for
// every process call. Where the processor has no such mode it does nothing.
class DenormalsFlushed {
public:
    DenormalsFlushed();
    ~DenormalsFlushed();
    DenormalsFlushed(const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator=(const DenormalsFlushed&) = delete;

    // Whether the calling thread flushes denormals now.
    static bool Active();

private:
    uint64_t saved_;
};

// For its lifetime nothing the calling thread runs changes its floating-point mode for good:
// the mode found at construction is put back at the end. Around calls into foreign code (hosted
// plug-in libraries) that sets the mode and never restores it. Cheap; any thread.
class FloatModeKept {
public:
    FloatModeKept();
    ~FloatModeKept();
    FloatModeKept(const FloatModeKept&) = delete;
    FloatModeKept& operator=(const FloatModeKept&) = delete;

private:
    uint64_t saved_;
};

}  // namespace md::platform
