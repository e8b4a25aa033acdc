// Straightforward references for the direct binarization tests, written from
// the definitions rather than from the kernels: every neighbourhood is summed
// pixel by pixel with exact integers.
#pragma once

#include <cstdint>
#include <vector>

#include "localthresh.h"
#include "support/planes.hpp"

namespace lt_direct {

using Image = lt_test::Plane<uint8_t>;

// The exact statistics of one clipped neighbourhood: n pixels (included
// pixels under a mask) with sum s and square sum q.
struct Neighbourhood {
    int64_t n = 0;
    int64_t s = 0;
    int64_t q = 0;
};

// Sums the neighbourhood of (x, y) directly. Window sizes larger than the
// view are reduced to the largest odd size that fits. mask may be null.
Neighbourhood sumNeighbourhood(const Image& source, const Image* mask, const localThreshParams& p,
                               int32_t x, int32_t y);

// The decision of the direct kernels for pixel value pixel: the sign tests,
// then the comparisons of squares, each in its written order.
bool directHigh(const localThreshParams& p, const Neighbourhood& nb, int64_t pixel);

// The whole direct output, row-major W x H: maskedOutValue where the mask
// byte is not 255, lowValue where at most one pixel is included, else the
// decision above.
std::vector<uint8_t> directReference(const Image& source, const Image* mask,
                                     const localThreshParams& p);

// The threshold of the integral-image road: mean, sample deviation with its
// square root, and the formula of the mode. Returns NaN where that road's
// arithmetic gives NaN.
double integralThreshold(const localThreshParams& p, const Neighbourhood& nb);

// The destination's W x H pixels, row-major.
std::vector<uint8_t> pixelsOf(const Image& destination);

}  // namespace lt_direct
