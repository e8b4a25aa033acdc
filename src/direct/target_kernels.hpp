// The direct kernels of each implementation. The entries call
// localThresh_directKernel / localThresh_directMaskedKernel
// (direct_kernels.hpp), which pick one of these per call.
#pragma once

#include <cstdint>

#include "direct/direct_traversal.hpp"
#include "direct/vector_call.hpp"
#include "localthresh.h"
#include "ximg.h"

// The scalar kernels: always built, the reference and the fallback. Same
// contracts as localThresh_directKernel / localThresh_directMaskedKernel.
int32_t localThresh_scalarDirectKernel(const ximg_windowConst* source,
                                       const localThreshParams* params,
                                       const ximg_window* destination);
int32_t localThresh_scalarDirectMaskedKernel(const ximg_windowConst* source,
                                             const ximg_windowConst* mask,
                                             const localThreshParams* params,
                                             const ximg_window* destination);

// A vector sweep: one target's whole binarization of a prepared call.
using localThreshDirectVectorSweep = void (*)(const localThreshDirectVectorCall& call);

/*
 * The bound of the vector kernels. They keep a window's sum S, its pixel
 * count n and d = n * p - S in 32-bit lanes, and form S^2 and d|d| as
 * products of doubles where the scalar decision converts exact 128-bit
 * products once; minOffset * n they form as an exact 64-bit product. When
 * 255 * n < 2^31 for the largest neighbourhood of the call (n <= 8,421,504,
 * e.g. any window up to 2901 x 2901), |S|, |d| < 2^31 fit their lanes and
 * are exact as doubles, so each double product is the exact product rounded
 * once, the scalar value; |minOffset * n| < 2^54; and the square sum Q <
 * 65025 * n < 2^40 converts exactly. Larger neighbourhoods go to the scalar
 * kernel for the whole call.
 */
inline bool localThresh_vectorDirectFits(const localThreshDirectGeometry& g) {
    const int64_t largest = (2 * int64_t(g.rx) + 1) * (2 * int64_t(g.ry) + 1);
    return 255 * largest < (int64_t(1) << 31);
}

/*
 * Runs sweep over source (and mask, when not null) into destination: takes
 * the vector scratch from the system layer in the order of the scalar
 * kernels (column sums W + 2rx + 8 x uint32, column square sums the same
 * count x uint64, with a mask column counts the same count x uint32, then a
 * zero row of W bytes: about 13 bytes per column, 17 with a mask, plus 16
 * or 20 per window column), fills the call and releases the scratch.
 * Requires what localThresh_directKernel / localThresh_directMaskedKernel
 * require and localThresh_vectorDirectFits. Returns as they do.
 */
int32_t localThresh_vectorDirectKernel(localThreshDirectVectorSweep sweep,
                                       const ximg_windowConst* source, const ximg_windowConst* mask,
                                       const localThreshParams* params,
                                       const ximg_window* destination);
