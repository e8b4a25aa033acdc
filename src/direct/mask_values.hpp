// The mask test of the direct entry.
#pragma once

#include <cstdint>

#include "ximg.h"

/*
 * Visits the caller's whole mask view, row by row from the top, each row
 * left to right (with the view's own stride), and stops at the end of the
 * first row that holds a byte neither 0 nor 255. Requires pixel memory
 * when the view has pixels; a view of no width or height holds no byte and
 * passes.
 * Returns 0 or xip_localThresh_errBadMask.
 */
int32_t localThresh_testMaskValues(const ximg_windowConst& mask);
