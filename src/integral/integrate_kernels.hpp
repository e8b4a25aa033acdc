// The integration kernels: one pass over views already cut to one size.
#pragma once

#include <cstdint>

#include "ximg.h"

/*
 * Fills sum (uint32_t, modulo 2^32) and sqsum (double) with the inclusive
 * integral images of the 8-bit source over the source's width and height.
 * Requires views with pixel memory and at least that many columns and rows.
 * Each destination element is written once; the row above is read back from
 * the destinations. Every partial square sum is an integer below 2^53 for
 * any view of fewer than 2^53 / 65025 pixels, so the double additions are
 * exact and their order does not matter. Returns 0.
 */
int32_t localThresh_integrateKernel(const ximg_windowConst* source, const ximg_windowConst* sum,
                                    const ximg_windowConst* sqsum);

/*
 * As localThresh_integrateKernel over the pixels whose mask byte is 255,
 * with count receiving the number of such pixels. A mask byte of 0 adds
 * nothing; any other value stops the pass with xip_localThresh_errBadMask,
 * leaving the elements already visited (pixel (0, 0), row 0, column 0, then
 * rows 1.. left to right) written and the others untouched.
 */
int32_t localThresh_integrateMaskedKernel(const ximg_windowConst* source,
                                          const ximg_windowConst* mask,
                                          const ximg_windowConst* sum,
                                          const ximg_windowConst* sqsum,
                                          const ximg_windowConst* count);

// The row above a strip's first row as the strip reads it: the integral
// values of that row (made from the column totals above the strip), or all
// null for a strip that starts at row 0. count only in masked work.
struct localThreshRowAbove {
    const uint32_t* sum = nullptr;
    const double* sq = nullptr;
    const uint32_t* count = nullptr;
};

// Rows first .. first + rows - 1 of an integration, views already cut to
// one size (mask and count null in unmasked work).
struct localThreshIntegralStrip {
    const ximg_windowConst* source;
    const ximg_windowConst* mask;
    const ximg_windowConst* sum;
    const ximg_windowConst* sqsum;
    const ximg_windowConst* count;
    localThreshRowAbove above;
    int32_t first;
    int32_t rows;
};

// The column totals of one strip: per column, the sum of its pixels' values,
// of their squares and (masked work) their count, over the strip's rows.
struct localThreshColumnTotals {
    double* square;
    uint32_t* value;
    uint32_t* count;  // masked work only
};

/*
 * The integration kernels on up to `threads` threads (>= 1; mask and count
 * both null for unmasked work): the same elements as
 * localThresh_integrateKernel / localThresh_integrateMaskedKernel for every
 * thread count and split, and the same status. With one thread, or a view
 * beyond the exact square sums (more than 2^53 / 65025 pixels), or a mask
 * byte other than 0 and 255, it is that single-threaded kernel. Otherwise
 * each strip takes scratch of its own from the system layer before any
 * element is written; a failing allocation is returned with nothing
 * written, and every block is released. Every thread started has ended.
 */
int32_t localThresh_integrateKernelThreaded(const ximg_windowConst* source,
                                            const ximg_windowConst* mask,
                                            const ximg_windowConst* sum,
                                            const ximg_windowConst* sqsum,
                                            const ximg_windowConst* count, int32_t threads);
