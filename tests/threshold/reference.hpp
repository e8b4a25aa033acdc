// A straightforward binarization written from the definition, to compare the
// kernels with: every pixel's window sum, square sum and count summed
// directly from the source (and mask) over its clipped neighbourhood, then
// the decision steps in their order.
#pragma once

#include <cstdint>
#include <vector>

#include "localthresh.h"
#include "support/planes.hpp"

namespace lt_threshold_test {

struct Reference {
    std::vector<uint8_t> output;     // row-major over the cut
    std::vector<double> thresholds;  // NaN where no threshold was formed
};

// The rectangle two rectangles share; width or height <= 0 when none.
ximg_rect intersect(ximg_rect a, ximg_rect b);

// Binarizes the part `cut` of the source (plane coordinates, inside the
// source and the mask) as the kernels must: neighbourhoods clipped at the
// cut's edges, statistics over mask pixels of value 255 when a mask is given.
Reference referenceBinarize(const lt_test::Plane<uint8_t>& source,
                            const lt_test::Plane<uint8_t>* mask, ximg_rect cut,
                            const localThreshParams& params);

}  // namespace lt_threshold_test
