// What every vector direct sweep (exact or certified) is handed beside its
// own column rows: plain pointers, strides and numbers only, so that the
// vector translation units need none of the scalar headers (whose inline
// functions, compiled there with vector flags, could otherwise be the copies
// the linker keeps for scalar callers).
#pragma once

#include <cstddef>
#include <cstdint>

// The views, rows and decision values of one sweep. Rows are
// pixels + y * stride bytes.
struct localThreshSweepFrame {
    const uint8_t* source;
    std::ptrdiff_t sourceStride;
    const uint8_t* mask;  // null: unmasked
    std::ptrdiff_t maskStride;
    uint8_t* destination;
    std::ptrdiff_t destinationStride;
    int32_t width;
    int32_t height;
    int32_t rx;  // half the effective window width
    int32_t ry;  // half the effective window height
    int32_t first;      // the rows to produce: first .. first + count - 1
    int32_t count;
    int32_t seedFirst;  // the rows to add to the zeroed columns before them
    int32_t seedCount;  // (localThresh_seedRows)
    uint32_t mode;
    double k;
    double kk;  // as in localThreshDirectFactors
    int32_t minOffset;
    uint8_t highValue;
    uint8_t lowValue;
    uint8_t maskedOutValue;
};
