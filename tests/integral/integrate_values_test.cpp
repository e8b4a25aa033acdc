// Unmasked integral images: worked values and random images against the
// definition, with every kind of stride.
#include <gtest/gtest.h>

#include "integral_reference.hpp"
#include "localthresh.h"
#include "support/random_images.hpp"

namespace {

using lt_test::Plane;

struct Built {
    Plane<uint32_t> sum;
    Plane<double> sqsum;
};

Built integrate(const Plane<uint8_t>& source, int32_t padding = 0, bool bottomUp = false) {
    Built b{Plane<uint32_t>(source.rect(), padding, bottomUp, 0xDEADBEEF),
            Plane<double>(source.rect(), padding, !bottomUp, -1.0)};
    const ximg_windowConst s = source.constView();
    const ximg_windowConst sum = b.sum.constView();
    const ximg_windowConst sqsum = b.sqsum.constView();
    EXPECT_EQ(xip_localThresh_integrateWindows(&s, &sum, &sqsum), 0);
    return b;
}

TEST(IntegrateValues, ThreeByTwoOf255) {
    Plane<uint8_t> source({0, 0, 3, 2}, 0, false, 255);
    const Built b = integrate(source);
    const uint32_t sums[2][3] = {{255, 510, 765}, {510, 1020, 1530}};
    const double squares[2][3] = {{65025, 130050, 195075}, {130050, 260100, 390150}};
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(b.sum.at(x, y), sums[y][x]);
            EXPECT_EQ(b.sqsum.at(x, y), squares[y][x]);
        }
    }
}

TEST(IntegrateValues, OnesCountTheCoveredArea) {
    for (const ximg_rect rect : {ximg_rect{0, 0, 7, 5}, ximg_rect{3, -2, 1, 6}, ximg_rect{0, 0, 6, 1},
                                 ximg_rect{-4, -4, 1, 1}}) {
        Plane<uint8_t> source(rect, 0, false, 1);
        const Built b = integrate(source);
        for (int32_t y = 0; y < rect.height; ++y) {
            for (int32_t x = 0; x < rect.width; ++x) {
                EXPECT_EQ(b.sum.at(x, y), uint32_t((x + 1) * (y + 1)));
                EXPECT_EQ(b.sqsum.at(x, y), double((x + 1) * (y + 1)));
            }
        }
    }
}

TEST(IntegrateValues, RandomImagesMatchTheDefinitionWithAnyStride) {
    lt_test::Rng rng(20261222);
    for (int round = 0; round < 300; ++round) {
        const ximg_rect rect{lt_test::uniformInt(rng, -50, 50), lt_test::uniformInt(rng, -50, 50),
                             lt_test::uniformInt(rng, 1, 23), lt_test::uniformInt(rng, 1, 23)};
        Plane<uint8_t> source(rect, lt_test::uniformInt(rng, 0, 5), lt_test::uniformInt(rng, 0, 1));
        lt_test::fill(source, lt_test::allContents[round % 5], rng);
        const Built b =
            integrate(source, lt_test::uniformInt(rng, 0, 3), lt_test::uniformInt(rng, 0, 1));
        const lt_test::Integrals ref = lt_test::referenceIntegrals(source, nullptr);
        for (int32_t y = 0; y < rect.height; ++y) {
            for (int32_t x = 0; x < rect.width; ++x) {
                ASSERT_EQ(b.sum.at(x, y), ref.sumAt(x, y)) << "round " << round;
                ASSERT_EQ(b.sqsum.at(x, y), ref.sqsumAt(x, y)) << "round " << round;
            }
        }
    }
}

// The sum image is modular: a sum past 2^32 wraps, and the square sums stay exact.
TEST(IntegrateValues, SumsWrapModulo2To32) {
    // 4105 x 4105 pixels of 255 exceed 2^32 - 1 at the last element; a single
    // row of 16,843,010 pixels of 255 reaches 2^32 + 255 at its end.
    const int32_t width = 16843010;
    Plane<uint8_t> source({0, 0, width, 1}, 0, false, 255);
    const Built b = integrate(source);
    EXPECT_EQ(b.sum.at(width - 2, 0), 4294967295u);
    EXPECT_EQ(b.sum.at(width - 1, 0), 254u);
    EXPECT_EQ(b.sqsum.at(width - 1, 0), 65025.0 * width);
}

TEST(IntegrateKernel, WritesOnlyTheViewsElements) {
    // Padding elements of every row stay as they were.
    Plane<uint8_t> source({0, 0, 5, 4}, 2, false, 9);
    const Built b = integrate(source, 3, true);
    const std::vector<uint32_t>& storage = b.sum.storage();
    size_t untouched = 0;
    for (uint32_t v : storage) untouched += v == 0xDEADBEEF;
    EXPECT_EQ(untouched, 3u * 4u);
}

}  // namespace
