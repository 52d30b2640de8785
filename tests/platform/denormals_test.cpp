// The denormal mode of the calling thread: flushed inside the scope, the thread's own mode
// back after it, whatever that mode was.
#include "platform/denormals.h"

#include <gtest/gtest.h>

#include <limits>

namespace md::platform {
namespace {

// Half the smallest normal float: a denormal, unless the thread flushes it to zero.
float HalfOfSmallestNormal() {
    volatile float smallest = std::numeric_limits<float>::min();
    volatile float half = 0.5f;
    return smallest * half;
}

TEST(PlatformDenormals, FlushedInsideTheScopeAndTheThreadsModeBackAfter) {
    // Where the processor has no flush mode, there is nothing to see.
    {
        const DenormalsFlushed probe;
        if (!DenormalsFlushed::Active()) GTEST_SKIP() << "no denormal flush mode here";
    }
    ASSERT_FALSE(DenormalsFlushed::Active()) << "a test thread starts without flushing";
    EXPECT_GT(HalfOfSmallestNormal(), 0.0f);
    {
        const DenormalsFlushed outer;
        EXPECT_TRUE(DenormalsFlushed::Active());
        EXPECT_EQ(HalfOfSmallestNormal(), 0.0f);
        {
            // A scope inside one that flushes already leaves the mode as it found it.
            const DenormalsFlushed inner;
            EXPECT_TRUE(DenormalsFlushed::Active());
        }
        EXPECT_TRUE(DenormalsFlushed::Active());
    }
    EXPECT_FALSE(DenormalsFlushed::Active());
    EXPECT_GT(HalfOfSmallestNormal(), 0.0f);
}

}  // namespace
}  // namespace md::platform
