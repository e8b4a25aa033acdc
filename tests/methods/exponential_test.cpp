// The formulas' own exponential against long double's, over its whole
// domain: within the 2^-40 the rounding distances assume, and 1 at 0.
#include <gtest/gtest.h>

#include <cmath>

#include "formulas/exponential.hpp"
#include "formulas/one_lane.hpp"

namespace {

using localThresh_formulas::OneLane;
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
