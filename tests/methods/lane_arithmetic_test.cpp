// The lane arithmetic of the formulas: their own exponential against long
// double's over its whole domain (within the 2^-40 the rounding distances
// assume, and 1 at 0), and the lanes' moments against the exact ones.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "formulas/exponential.hpp"
#include "formulas/window_moments.hpp"
#include "frame/lanes_scalar.hpp"

namespace {

using localThresh_lanes::OneLane;
using localThresh_formulas::exponentialOfNonPositive;

TEST(Exponential, IsWithin2ToTheMinus40OfEToTheXOverItsDomain) {
    long double worst = 0;
    for (int i = 0; i <= 1 << 18; ++i) {
        const double x = -localThresh_formulas::exponentialDomain * double(i) / double(1 << 18);
        const long double exact = std::exp((long double)x);
        const long double got = exponentialOfNonPositive<OneLane>(x);
        worst = std::max(worst, std::fabs(got - exact) / exact);
    }
    std::printf("[ exponential ] largest relative error %.3Le (2^%.2Lf)\n", worst, std::log2(worst));
    EXPECT_LE(worst, std::ldexp(1.0L, -40));
    EXPECT_EQ(exponentialOfNonPositive<OneLane>(0.0), 1.0);
    EXPECT_EQ(exponentialOfNonPositive<OneLane>(-0.0), 1.0);
}

}  // namespace

// The vector kernels form the moments from doubles (momentsOfLanes), the
// scalar one from exact integers (momentsOf): within the vector bound they
// must be the same doubles, bit for bit, or the targets could decide apart
// on pixels at their thresholds.
TEST(Moments, TheLanesFormAndTheExactFormAreTheSameDoublesWithinTheVectorBound) {
    using localThresh_formulas::momentsOf;
    using localThresh_formulas::momentsOfLanes;
    std::mt19937_64 rng(7);
    const int64_t largest = 372181;
    EXPECT_TRUE(localThresh_formulas::vectorMomentsFit(largest));
    EXPECT_FALSE(localThresh_formulas::vectorMomentsFit(largest + 1));
    for (int i = 0; i < 200000; ++i) {
        const int64_t n = i % 4 == 0 ? largest - int64_t(rng() % 8) : 1 + int64_t(rng() % largest);
        // Sums of n bytes: S up to 255 n, and a Q that such bytes can have.
        const int64_t high = int64_t(rng() % 256), share = int64_t(rng() % (n + 1));
        const uint64_t sum = uint64_t(high * share);
        const uint64_t squareSum = uint64_t(high * high * share);
        const int64_t pixel = int64_t(rng() % 256);
        const auto exact = momentsOf(n, sum, squareSum, pixel);
        const auto lanes = momentsOfLanes<OneLane>(double(n), double(sum), double(squareSum), double(pixel));
        ASSERT_EQ(exact.count, lanes.count);
        ASSERT_EQ(exact.countLess1, lanes.countLess1);
        ASSERT_EQ(exact.sum, lanes.sum);
        ASSERT_EQ(exact.distance, lanes.distance);
        ASSERT_EQ(exact.spread, lanes.spread) << n << " " << sum << " " << squareSum;
    }
}
