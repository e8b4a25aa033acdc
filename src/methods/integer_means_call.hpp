// What the vector targets' integer sweep (integer_means_sweep.hpp) is
// handed: plain pointers, strides and numbers only, so that the vector
// units include none of the scalar headers (as direct/vector_call.hpp).
#pragma once

#include <cstdint>

#include "direct/sweep_frame.hpp"

// One sweep of Bradley-Roth or mean - C over rows first .. first + count
// - 1 of a view (the frame's Niblack fields unused).
//
// The column rows are indexed by column c from -(rx + 1) to W + rx + 15:
// the pointers point at column 0 of zero-filled blocks of
// localThresh_integerMeansColumnCount(W, rx) elements, of which only
// columns 0 .. W - 1 are ever written, so that a window reaching past
// either edge sums zeros there.
struct localThreshIntegerMeansCall : localThreshSweepFrame {
    uint32_t* columnSums;    // pixel (or included pixel) sums, modulo 2^32
    uint32_t* columnCounts;  // included pixels of each column; masked only
    const uint8_t* zeroRow;  // W zero bytes: an absent source or mask row
    bool bradley;            // Bradley-Roth with `percent`, else mean - C with `constant`
    int32_t percent;
    int32_t constant;
};

// Elements of each column row: the W columns, rx + 1 on the left and
// rx + 16 on the right (a group of 16 pixels reaches 15 past the last).
constexpr uint64_t localThresh_integerMeansColumnCount(int32_t width, int32_t rx) {
    return uint64_t(width) + 2 * uint64_t(rx) + 17;
}

// One target's integer sweep: the call's rows decided exactly, every
// destination pixel of them written once. Requires every neighbourhood of
// fewer than 2^23 pixels (localThresh_formulas::integerWordsFit) and a mask
// of only 0 and 255 when given.
using localThreshIntegerMeansSweep = void (*)(const localThreshIntegerMeansCall& call);
