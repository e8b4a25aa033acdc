// What a certified direct sweep is handed: plain pointers, strides and
// numbers only (as vector_call.hpp, for the same reason: the vector units
// include no scalar header).
#pragma once

#include <cstddef>
#include <cstdint>

#include "direct/sweep_frame.hpp"

// The exact decision of one pixel from its exact statistics (n pixels or
// included pixels, sum S, square sum Q, the pixel p), true: high. Defined
// in a scalar unit; the sweeps call it for the few lanes the float lanes
// leave unsure.
using localThreshExactDecision = bool (*)(const void* factors, int32_t n, int32_t S, uint64_t Q,
                                          int32_t p);

// One certified sweep over rows first .. first + count - 1 of a view.
//
// The column rows are indexed by column c from -(rx + 1) to
// W + rx + lanes - 1: the pointers point at column 0 of zero-filled blocks
// of localThresh_certifiedColumnCount(W, rx) elements, of which only columns
// 0 .. W - 1 are ever written. Column square sums are kept in 32 bits,
// exact for every column the certified decision covers; so are the
// windows' (modulo 2^32) unless wideSquareSums.
struct localThreshCertifiedCall : localThreshSweepFrame {
    uint32_t* columnSums;
    uint32_t* columnSquareSums;
    bool wideSquareSums;     // the windows' square sums in 64 bits (neighbourhoods beyond the 32-bit range)
    uint32_t* columnCounts;  // included pixels of each column; masked only
    const uint8_t* zeroRow;  // W zero bytes: an absent source or mask row
    localThreshExactDecision exact;
    const void* exactFactors;
};

// Elements of each column row: the W columns, rx + 1 on the left and
// rx + 16 on the right (a group of 16 pixels reaches 15 past the last).
constexpr uint64_t localThresh_certifiedColumnCount(int32_t width, int32_t rx) {
    return uint64_t(width) + 2 * uint64_t(rx) + 17;
}

#if defined(LOCALTHRESH_HAVE_AVX2)
// Binarizes the call's rows with the certified decision in eight float
// lanes, unsure lanes by call.exact. Requires the certified decision to
// cover the call (certified_decision.hpp, localThresh_certified::covers).
void localThresh_avx2CertifiedSweep(const localThreshCertifiedCall& call);
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
// The same in sixteen lanes.
void localThresh_avx512CertifiedSweep(const localThreshCertifiedCall& call);
#endif
