// The row schedule every vector sweep of the running column sums follows
// (the direct road's exact and certified sweeps, the formula entry's
// integer means): which row enters the column sums and which leaves them as
// destination row y is produced, and how many rows y's clipped
// neighbourhood holds. Written once here, so that the edge rows, the seeded
// first row of a strip and the overflow guard cannot drift apart.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "frame/kernel_target.hpp"

inline namespace LOCALTHRESH_KERNEL_TAG {

struct localThreshRowStep {
    int32_t entering;  // the row added to the columns; -1: none (beyond the last row)
    int32_t leaving;   // the row taken out of them; -1: none (above the first row)
    int32_t rows;      // rows of y's neighbourhood, clipped to the view
};

/*
 * The step that produces row y of a view of `height` rows under a window of
 * half height ry, the columns holding rows y - ry - 1 .. y + ry - 1 clipped
 * to the view (as after the previous row, or after the strip's seed rows).
 * Requires 0 <= y < height and ry >= 0.
 */
inline localThreshRowStep localThresh_rowStep(int32_t y, int32_t height, int32_t ry) {
    assert(y >= 0 && y < height && ry >= 0);
    const int32_t lastRow = height - 1;
    // y <= lastRow - ry cannot overflow, where y + ry could.
    const bool entering = y <= lastRow - ry;
    const int32_t top = y - ry > 0 ? y - ry : 0;
    const int32_t bottom = y < lastRow - ry ? y + ry : lastRow;
    return localThreshRowStep{entering ? y + ry : -1, y > ry ? y - ry - 1 : -1, bottom - top + 1};
}

// Row y of pixels with the given stride, or zeroRow (a row of zero bytes)
// for an absent row (y = -1).
inline const uint8_t* localThresh_sweepRow(const uint8_t* pixels, std::ptrdiff_t stride, int32_t y,
                                           const uint8_t* zeroRow) {
    return y >= 0 ? pixels + std::ptrdiff_t(y) * stride : zeroRow;
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
