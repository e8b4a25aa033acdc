// The direct kernels: binarization of an 8-bit view without integral images.
#pragma once

#include <cstdint>

#include "localthresh.h"
#include "ximg.h"

/*
 * Binarizes source into destination with the formula of params->mode,
 * keeping column sums and square sums of the current vertical range in
 * scratch rows from the system layer and deciding every pixel on exact
 * integer window sums (no mean, no square root, no division).
 *
 * Requires a record that passed validation, views with pixel memory of one
 * common width and height of at least 1, and a destination sharing no memory
 * with the source (source rows are read again as they leave the range).
 *
 * Runs the kernel of the target the dispatch picks (dispatch.cpp;
 * target_kernels.hpp gives the vector kernels' scratch and bound);
 * described here is the scalar one.
 * Scratch, zero-filled, in this order: column sums (W + 1 x uint64), column
 * square sums (W + 1 x uint64), a zero row (W bytes) standing for absent
 * rows. Column sums are 64-bit rather than 32-bit so that a column taller
 * than 2^32 / 255 rows cannot wrap; every sum is exact for any view.
 * Returns the status of the first failing allocation (nothing written, every
 * block obtained released) or else 0 with every destination pixel inside
 * W x H written once and nothing else written.
 */
int32_t localThresh_directKernel(const ximg_windowConst* source, const localThreshParams* params,
                                 const ximg_window* destination);

/*
 * As localThresh_directKernel, restricted to the pixels whose mask byte is
 * 255: they alone enter the sums, a pixel whose mask byte is not 255 gets
 * maskedOutValue, and one whose neighbourhood holds at most one included
 * pixel gets lowValue. A fourth scratch row (third in order, W + 1 x
 * uint64) sums the mask bytes of each column, 255 per included pixel; the
 * zero row comes last and stands for both an absent source row and an
 * absent mask row.
 * Requires, beyond the unmasked kernel's needs, a mask view with pixel
 * memory of the common size holding only 0 and 255, sharing no memory with
 * the destination. Returns as localThresh_directKernel.
 */
int32_t localThresh_directMaskedKernel(const ximg_windowConst* source, const ximg_windowConst* mask,
                                       const localThreshParams* params,
                                       const ximg_window* destination);

// The number of included pixels whose mask bytes sum to maskByteSum.
// Requires maskByteSum to be a multiple of 255, which a mask of 0 and 255
// guarantees; multiplying by the inverse of 255 modulo 2^64 is then the
// exact quotient for every sum, at the cost of one multiplication.
inline int64_t localThresh_includedCount(uint64_t maskByteSum) {
    constexpr uint64_t inverseOf255 = 0xFEFEFEFEFEFEFEFFull;  // 255 * this == 1 mod 2^64
    return static_cast<int64_t>(maskByteSum * inverseOf255);
}

/*
 * localThresh_directKernel (mask null) or localThresh_directMaskedKernel on
 * up to `threads` threads: the rows cut into strips
 * (frame/strip_runner.hpp), each produced by the call's kernel with scratch
 * of its own and seeded from the rows above it, so that the bytes are those
 * of one thread for every thread count and split. The target is chosen and
 * recorded once, on the calling thread. Requires what those kernels require
 * and threads >= 1. Returns 0, or the status of the failing strip of lowest
 * index (the destination is then incomplete); every thread has ended.
 */
int32_t localThresh_directKernelThreaded(const ximg_windowConst* source, const ximg_windowConst* mask,
                                         const localThreshParams* params, const ximg_window* destination,
                                         int32_t threads);

/*
 * xip_localThresh_binarizeWindow8, its tests in its order, with the kernel
 * on up to `threads` threads (>= 1; localThresh_directKernelThreaded).
 */
int32_t localThresh_binarizeWindow8Threaded(const ximg_windowConst* source, const ximg_windowConst* mask,
                                            const localThreshParams* params, ximg_window* destination,
                                            int32_t threads);
