// The scalar side of the vector targets' integer sweep of Bradley-Roth and
// mean - C: its scratch and its call record, for one strip.
#pragma once

#include <cstdint>

#include "direct/direct_traversal.hpp"
#include "localthresh.h"
#include "methods/integer_means_call.hpp"
#include "ximg.h"

namespace localThresh_methods {

/*
 * Binarizes rows `rows` of source into destination with the options'
 * Bradley-Roth or mean - C by sweep, seeding the columns from the rows
 * above them. Scratch from the system layer, zero-filled: column sums and
 * (masked) column counts, localThresh_integerMeansColumnCount(W, rx) x
 * uint32 each, then a zero row of W bytes. Requires what formulaKernel
 * requires, geometry of the call and every neighbourhood of fewer than
 * 2^23 pixels. Returns the status of the first failing allocation (nothing
 * written) or else 0 with every pixel of the rows written once.
 */
int32_t runIntegerMeansStrip(localThreshIntegerMeansSweep sweep, const ximg_windowConst& source,
                             const ximg_windowConst* mask, const localthresh_options& options,
                             const ximg_window& destination, const localThreshDirectGeometry& geometry,
                             localThreshRowRange rows);

}  // namespace localThresh_methods
