// Integral images so large that their 32-bit sums wrap: 4112 x 4114 pixels
// of 255 sum to more than 2^32 before the last rows. The window sums the
// binarization forms from them are differences modulo 2^32 and stay exact
// as long as one window's sum fits, which the test proves at the corner
// where the running sums have wrapped, against the reference; and that
// integrating on several threads, where strips start from wrapped rows
// above them, gives the elements of one pass.
#include <gtest/gtest.h>

#include "localthresh.h"
#include "support/planes.hpp"
#include "threshold/reference.hpp"

namespace {

TEST(WrappingSums, BinarizationWhereTheIntegralSumsHaveWrapped) {
    constexpr ximg_rect whole{0, 0, 4112, 4114};

    lt_test::Plane<uint8_t> source(whole, 0, false, 255);
    // A pattern in the last rows and columns, so that the thresholds there
    // differ from pixel to pixel.
    constexpr ximg_rect corner{whole.width - 21, whole.height - 17, 21, 17};
    for (int32_t y = corner.y; y < whole.height; ++y) {
        for (int32_t x = corner.x; x < whole.width; ++x) {
            source.at(x, y) = uint8_t(((x * 131) ^ (y * 71)) & 0xff);
        }
    }
    lt_test::Plane<uint32_t> sum(whole);
    lt_test::Plane<double> sqsum(whole);
    const ximg_windowConst s = source.constView();
    const ximg_windowConst sv = ximg_window_toConst(sum.view()), qv = ximg_window_toConst(sqsum.view());
    ASSERT_EQ(xip_localThresh_integrateWindows(&s, &sv, &qv), 0);

    // The running sum has wrapped where the corner begins.
    const uint64_t above = uint64_t(255) * whole.width * uint64_t(corner.y);
    ASSERT_GT(above, uint64_t(1) << 32);
    EXPECT_EQ(sum.at(whole.width - 1, corner.y - 1), uint32_t(above));

    for (uint32_t mode : {xip_localThreshModeNiblack, xip_localThreshModeSauvola}) {
        localThreshParams p{};
        ASSERT_EQ(xip_localThreshParams_initValue(&p, mode, localThreshSize{7, 5}, mode ? 0.3 : 0.2, 6, 0, 255, 9),
                  0);
        // The destination covers only the corner: the cut is there, the
        // integral images extend left of and above it.
        lt_test::Plane<uint8_t> destination(corner, 0, false, 0x5a);
        ximg_window d = destination.view();
        ASSERT_EQ(xip_localThresh_binarizeWindow(&s, &sv, &qv, &p, &d), 0);
        const lt_threshold_test::Reference want = lt_threshold_test::referenceBinarize(source, nullptr, corner, p);
        for (int32_t y = 0; y < corner.height; ++y) {
            for (int32_t x = 0; x < corner.width; ++x) {
                ASSERT_EQ(destination.at(x, y), want.output[std::size_t(y) * corner.width + x])
                    << "mode " << mode << " at " << x << ", " << y;
            }
        }
    }
}

// Strips on several threads start from rows above them made from column
// totals, rows whose sums have wrapped modulo 2^32: still the elements of
// one pass, since a sum modulo 2^32 does not depend on how its terms are
// grouped (and every square sum here is an integer far below 2^53). The
// binarization from either set gives the same bytes.
TEST(WrappingSums, ThreadedIntegrationWrapsAsOnePass) {
    constexpr ximg_rect whole{0, 0, 4112, 4114};
    lt_test::Plane<uint8_t> source(whole, 0, false, 255);
    for (int32_t y = whole.height - 16; y < whole.height; ++y) {
        for (int32_t x = 0; x < whole.width; ++x) {
            source.at(x, y) = uint8_t(((x * 131) ^ (y * 71)) & 0xff);
        }
    }
    const ximg_windowConst s = source.constView();
    lt_test::Plane<uint32_t> sum(whole), threadedSum(whole, 0, false, 7);
    lt_test::Plane<double> sqsum(whole), threadedSqsum(whole, 0, false, 7.0);
    const ximg_windowConst sv = sum.constView(), qv = sqsum.constView();
    const ximg_windowConst tsv = threadedSum.constView(), tqv = threadedSqsum.constView();
    ASSERT_EQ(xip_localThresh_integrateWindows(&s, &sv, &qv), 0);
    uint64_t total = 0;
    for (int32_t y = 0; y < whole.height; ++y) {
        for (int32_t x = 0; x < whole.width; ++x) {
            total += source.at(x, y);
        }
    }
    ASSERT_GT(total, uint64_t(1) << 32);  // the sums have wrapped
    ASSERT_EQ(sum.at(whole.width - 1, whole.height - 1), uint32_t(total));
    localthresh_threading threading;
    ASSERT_EQ(localthresh_threading_init(&threading), 0);
    localThreshParams p{};
    ASSERT_EQ(xip_localThreshParams_initValue(&p, 1, localThreshSize{31, 31}, 0.3, 0, 0, 255, 9), 0);
    lt_test::Plane<uint8_t> expected(whole, 0, false, 0x5a);
    ximg_window e = expected.view();
    ASSERT_EQ(xip_localThresh_binarizeWindow(&s, &sv, &qv, &p, &e), 0);
    for (const int32_t threads : {3, 0}) {
        threading.threads = threads;
        ASSERT_EQ(localthresh_integrateWindows(&s, nullptr, &tsv, &tqv, nullptr, &threading), 0);
        EXPECT_TRUE(threadedSum.storage() == sum.storage()) << threads << " threads";
        EXPECT_TRUE(threadedSqsum.storage() == sqsum.storage()) << threads << " threads";
        lt_test::Plane<uint8_t> destination(whole, 0, false, 0x5a);
        ximg_window d = destination.view();
        ASSERT_EQ(localthresh_binarizeFromIntegrals(&s, nullptr, &tsv, &tqv, nullptr, &p, &threading, &d), 0);
        EXPECT_TRUE(destination.storage() == expected.storage()) << threads << " threads";
    }
}

}  // namespace
