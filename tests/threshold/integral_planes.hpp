// Integral images of test sources, built with the integration entries, each
// in its own plane with its own place, padding and row order.
#pragma once

#include <cstdint>

#include "support/planes.hpp"

namespace lt_threshold_test {

struct Layout {
    int32_t padding = 0;
    bool bottomUp = false;
};

struct IntegralPlanes {
    lt_test::Plane<uint32_t> sum;
    lt_test::Plane<double> sqsum;
    lt_test::Plane<uint32_t> count;  // 1 x 1 and unused without a mask
};

/*
 * Integrates the source (under the mask when given) separately over each of
 * the three rectangles, each inside the source and the mask: every plane
 * then holds the integral image with its origin at its own first pixel.
 * Fails the current test on a status other than 0.
 */
IntegralPlanes integratePlanes(const lt_test::Plane<uint8_t>& source,
                               const lt_test::Plane<uint8_t>* mask, ximg_rect sumRect,
                               ximg_rect sqsumRect, ximg_rect countRect, Layout sumLayout = {},
                               Layout sqsumLayout = {}, Layout countLayout = {});

inline IntegralPlanes integratePlanes(const lt_test::Plane<uint8_t>& source,
                                      const lt_test::Plane<uint8_t>* mask, ximg_rect rect) {
    return integratePlanes(source, mask, rect, rect, rect);
}

}  // namespace lt_threshold_test
