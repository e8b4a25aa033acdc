// Two behaviours that keep the statistics true where a plain reading would
// not: corner terms read from beyond a cut inside the integral images, and
// a window sum of 2^31 or more read as unsigned.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/random_images.hpp"
#include "threshold/case_support.hpp"
#include "threshold/integral_planes.hpp"
#include "threshold/reference.hpp"

namespace lt_threshold_test {
namespace {

using lt_test::Plane;

struct CutCase {
    const char* name;
    ximg_rect destination;  // the source and its full integral images cover 0..99 x 0..79
    bool masked;
    uint32_t mode;
    bool sqsumFromCutAlone;  // the square-sum view starts at the cut, the others beyond it
};

const CutCase cutCases[] = {
    {"cut inside on the left and top", {60, 40, 100, 80}, false, 0, false},
    {"cut inside on the left only", {30, -5, 40, 200}, false, 1, false},
    {"cut inside on the top only", {-10, 25, 50, 30}, true, 0, false},
    {"cut inside, masked sauvola", {60, 40, 100, 80}, true, 1, false},
    {"views disagree on where they start", {17, 9, 60, 50}, true, 0, true},
    {"cut at the origin", {0, 0, 70, 60}, false, 0, false},
};

// Binarizing a cut that starts inside the integral images equals binarizing
// after integrating the cut alone, bit for bit.
TEST(CutInsideIntegralImages, EqualsIntegratingTheCutAlone) {
    const ximg_rect sourceRect{0, 0, 100, 80};
    lt_test::Rng rng(7);
    Plane<uint8_t> source(sourceRect, 3);
    lt_test::fill(source, lt_test::Content::document, rng);
    Plane<uint8_t> mask(sourceRect);
    lt_test::fillMask(mask, 0.8, rng);

    for (const CutCase& c : cutCases) {
        SCOPED_TRACE(c.name);
        const Plane<uint8_t>* m = c.masked ? &mask : nullptr;
        const ximg_rect cut = intersect(sourceRect, c.destination);
        const IntegralPlanes alone = integratePlanes(source, m, cut);
        const IntegralPlanes whole = integratePlanes(source, m, sourceRect,
                                                     c.sqsumFromCutAlone ? cut : sourceRect,
                                                     sourceRect);
        const localThreshParams params = makeParams(c.mode, 31, 21, 0.3, 5);

        const auto run = [&](const IntegralPlanes& integrals) {
            Plane<uint8_t> destination(c.destination, 2, false, untouched);
            const ximg_windowConst src = source.constView(), mv = mask.constView();
            const ximg_windowConst sum = integrals.sum.constView();
            const ximg_windowConst sq = integrals.sqsum.constView();
            const ximg_windowConst count = integrals.count.constView();
            ximg_window dst = destination.view();
            const int32_t status =
                c.masked
                    ? xip_localThresh_binarizeWindowMasked(&src, &mv, &sum, &sq, &count, &params, &dst)
                    : xip_localThresh_binarizeWindow(&src, &sum, &sq, &params, &dst);
            EXPECT_EQ(status, 0);
            return destination;
        };
        const Plane<uint8_t> fromWhole = run(whole);
        const Plane<uint8_t> fromAlone = run(alone);
        EXPECT_EQ(fromWhole.storage(), fromAlone.storage());
        const Plane<uint8_t> before(c.destination, 2, false, untouched);
        EXPECT_EQ(fromWhole.storage(),
                  expectedStorage(before, cut, referenceBinarize(source, m, cut, params).output));
    }
}

// A flat image of 255 over more than 8,421,504 pixels with a window that
// covers all of it: the neighbourhoods near the centre sum to more than
// 2^31. Read as unsigned their mean is 255, so with minOffset 10 every pixel
// lies below its threshold; read as signed the centre's mean would be
// negative and its pixels would come out high.
TEST(UnsignedWindowSum, SumsOfTwoToTheThirtyOneAndMoreAreExact) {
    constexpr int32_t side = 2903;  // 2903^2 = 8,427,409 pixels
    static_assert(int64_t(side) * side * 255 > (int64_t(1) << 31));
    const ximg_rect rect{0, 0, side, side};
    const Plane<uint8_t> source(rect, 0, false, 255);
    const IntegralPlanes integrals = integratePlanes(source, nullptr, rect);
    Plane<uint8_t> destination(rect, 0, false, untouched);
    const localThreshParams params = makeParams(0, side, side, 0.2, 10, 255, 0);
    const ximg_windowConst src = source.constView();
    const ximg_windowConst sum = integrals.sum.constView(), sq = integrals.sqsum.constView();
    ximg_window dst = destination.view();
    ASSERT_EQ(xip_localThresh_binarizeWindow(&src, &sum, &sq, &params, &dst), 0);
    int64_t high = 0;
    for (uint8_t b : destination.storage()) {
        high += b != 0;
    }
    EXPECT_EQ(high, 0);
    EXPECT_EQ(destination.at(side / 2, side / 2), 0);
}

}  // namespace
}  // namespace lt_threshold_test
