// Whether sample loops may run several lanes side by side in SSE vectors: where
// single-precision arithmetic is done by the SSE unit anyway, its vector operations round
// exactly as the scalar ones do, so a vector loop gives the plain loop's samples. (In an x87
// build the plain loops alone run.)
#pragma once

#if defined(__SSE2_MATH__)
#define MD_SSE_LANES 1
#include <emmintrin.h>
#else
#define MD_SSE_LANES 0
#endif
