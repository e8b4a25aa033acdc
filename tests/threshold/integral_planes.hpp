// Integral images of test sources, built with the integration entries, each
// in its own plane with its own place, padding and row order.
#pragma once

#include <cstdint>

#include "localthresh.h"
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

// Binarizes the source from its integral planes into the destination through
// the window-level entry, the masked one when masked (the mask and count
// plane are then used); returns the entry's status.
inline int32_t binarizeFromPlanes(const lt_test::Plane<uint8_t>& source,
                                  const lt_test::Plane<uint8_t>& mask,
                                  const IntegralPlanes& integrals, bool masked,
                                  const localThreshParams& params,
                                  lt_test::Plane<uint8_t>& destination) {
    const ximg_windowConst src = source.constView(), m = mask.constView();
    const ximg_windowConst sum = integrals.sum.constView(), sq = integrals.sqsum.constView();
    const ximg_windowConst count = integrals.count.constView();
    ximg_window dst = destination.view();
    return masked ? xip_localThresh_binarizeWindowMasked(&src, &m, &sum, &sq, &count, &params, &dst)
                  : xip_localThresh_binarizeWindow(&src, &sum, &sq, &params, &dst);
}

}  // namespace lt_threshold_test
