#include "threshold/integral_planes.hpp"

#include <gtest/gtest.h>

#include "localthresh.h"

namespace lt_threshold_test {

namespace {

// Integrates over rect into the given targets, scratch planes standing in
// for the others.
void integrateOver(const lt_test::Plane<uint8_t>& source, const lt_test::Plane<uint8_t>* mask,
                   ximg_rect rect, lt_test::Plane<uint32_t>* sum, lt_test::Plane<double>* sqsum,
                   lt_test::Plane<uint32_t>* count) {
    lt_test::Plane<uint32_t> scratchSum(rect), scratchCount(rect);
    lt_test::Plane<double> scratchSq(rect);
    const ximg_windowConst src = source.constView();
    const ximg_windowConst s = (sum ? *sum : scratchSum).constView();
    const ximg_windowConst q = (sqsum ? *sqsum : scratchSq).constView();
    if (mask == nullptr) {
        ASSERT_EQ(xip_localThresh_integrateWindows(&src, &s, &q), 0);
        return;
    }
    const ximg_windowConst m = mask->constView();
    const ximg_windowConst c = (count ? *count : scratchCount).constView();
    ASSERT_EQ(xip_localThresh_integrateWindowsMasked(&src, &m, &s, &q, &c), 0);
}

}  // namespace

IntegralPlanes integratePlanes(const lt_test::Plane<uint8_t>& source,
                               const lt_test::Plane<uint8_t>* mask, ximg_rect sumRect,
                               ximg_rect sqsumRect, ximg_rect countRect, Layout sumLayout,
                               Layout sqsumLayout, Layout countLayout) {
    IntegralPlanes p{
        lt_test::Plane<uint32_t>(sumRect, sumLayout.padding, sumLayout.bottomUp, 0xDEADBEEFu),
        lt_test::Plane<double>(sqsumRect, sqsumLayout.padding, sqsumLayout.bottomUp, -1.5),
        mask ? lt_test::Plane<uint32_t>(countRect, countLayout.padding, countLayout.bottomUp,
                                        0xDEADBEEFu)
             : lt_test::Plane<uint32_t>(ximg_rect{0, 0, 1, 1})};
    integrateOver(source, mask, sumRect, &p.sum, nullptr, nullptr);
    integrateOver(source, mask, sqsumRect, nullptr, &p.sqsum, nullptr);
    if (mask != nullptr) {
        integrateOver(source, mask, countRect, nullptr, nullptr, &p.count);
    }
    return p;
}

}  // namespace lt_threshold_test
