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
