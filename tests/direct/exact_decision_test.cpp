// The exact decision of one pixel against the reference written from the
// definitions (reference.hpp), on window statistics of every size a view in
// memory can give: small neighbourhoods, those past the vector kernels'
// bound (255 n >= 2^31), and those whose sums pass 2^53, where a square can
// no longer be formed from doubles and is formed exactly in 128 bits. No
// page small enough for a test reaches the last two, so they are fed here
// as statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "direct/direct_decision.hpp"
#include "direct/reference.hpp"
#include "support/random_images.hpp"

namespace {

using lt_direct::Neighbourhood;
using lt_test::Rng;
using lt_test::uniformInt;

__extension__ typedef unsigned __int128 Wide;

uint64_t uniformBelowOrAt(Rng& rng, uint64_t hi) {
    return std::uniform_int_distribution<uint64_t>(0, hi)(rng);
}

// Consistent statistics of n pixels: 0 <= S <= 255 n and
// S^2 / n <= Q <= 255 S (every pixel in 0 .. 255), at times flat
// (Q = S^2 / n exactly, V = 0) or with the pixel on the mean (d = 0).
Neighbourhood statisticsOf(Rng& rng, int64_t n, int64_t pixel) {
    Neighbourhood nb;
    nb.n = n;
    const uint64_t un = uint64_t(n);
    switch (uniformInt(rng, 0, 3)) {
        case 0:  // flat: every pixel one value
            nb.s = int64_t(un * uint64_t(uniformInt(rng, 0, 255)));
            nb.q = int64_t(Wide(nb.s) * Wide(nb.s) / un);
            return nb;
        case 1:  // the pixel on the mean
            nb.s = int64_t(un * uint64_t(pixel));
            break;
        default:
            nb.s = int64_t(uniformBelowOrAt(rng, 255 * un));
            break;
    }
    const Wide squares = Wide(nb.s) * Wide(nb.s);
    const uint64_t least = uint64_t((squares + un - 1) / un);
    const uint64_t most = 255 * uint64_t(nb.s);
    nb.q = int64_t(least + uniformBelowOrAt(rng, most - least));
    return nb;
}

// n from 1 to 2^47 (Q < 65025 n stays below 2^63), spread over the bit
// lengths so that every range is drawn often.
int64_t randomCount(Rng& rng) {
    const int bits = uniformInt(rng, 1, 47);
    const uint64_t low = uint64_t(1) << (bits - 1);
    return int64_t(low + uniformBelowOrAt(rng, low - 1));
}

double randomK(Rng& rng) {
    switch (uniformInt(rng, 0, 6)) {
        case 0: return -0.0;
        case 1: return 0.0;
        case 2: return std::nan("");
        case 3: return std::ldexp(1.0, uniformInt(rng, -20, 20)) * (uniformInt(rng, 0, 1) ? 1 : -1);
        default: return std::uniform_real_distribution<double>(-2.0, 2.0)(rng);
    }
}

TEST(ExactDecision, MatchesTheReferenceForNeighbourhoodsOfEverySize) {
    Rng rng(20261224);
    int64_t pastVectorBound = 0;
    int64_t pastDoubles = 0;
    int64_t high = 0;
    const int64_t cases = 400000;
    for (int64_t i = 0; i < cases; ++i) {
        localThreshParams p;
        xip_localThreshParams_init(&p);
        p.mode = uniformInt(rng, 0, 1) ? xip_localThreshModeSauvola : xip_localThreshModeNiblack;
        p.k = randomK(rng);
        p.minOffset = uniformInt(rng, 0, 3) == 0 ? 0 : uniformInt(rng, 0, 255);
        const int64_t pixel = uniformInt(rng, 0, 255);
        const Neighbourhood nb = statisticsOf(rng, randomCount(rng), pixel);
        pastVectorBound += 255 * nb.n >= (int64_t(1) << 31);
        pastDoubles += nb.s > (int64_t(1) << 53) || std::abs(nb.n * pixel - nb.s) > (int64_t(1) << 53);

        const localThreshDirectStats st{nb.n, nb.s, uint64_t(nb.q), nb.n * pixel - nb.s};
        const bool got = localThresh_directHigh(p.mode, st, localThresh_directFactors(p));
        const bool expected = lt_direct::directHigh(p, nb, pixel);
        high += got;
        ASSERT_EQ(got, expected) << "case " << i << ": mode " << p.mode << " k " << p.k << " minOffset "
                                 << p.minOffset << " n " << nb.n << " S " << nb.s << " Q " << nb.q
                                 << " p " << pixel;
    }
    // Every range drawn, and both outcomes common.
    EXPECT_GT(pastVectorBound, cases / 2);
    EXPECT_GT(pastDoubles, cases / 100);
    EXPECT_GT(high, cases / 5);
    EXPECT_LT(high, cases - cases / 5);
}

// The squares the decision forms: S^2 and d|d|, each the exact product
// rounded once, on both sides of 2^53 (past it a 64-bit integer is no
// longer exact as a double, and neither is the product of two doubles).
TEST(ExactDecision, SquaresAreTheExactProductsRoundedOnce) {
    using localThresh_exact::WideLane;
    __extension__ typedef __int128 SignedWide;
    Rng rng(53);
    const int64_t limit = int64_t(1) << 53;
    for (int32_t i = 0; i < 200000; ++i) {
        int64_t v = 0;
        switch (uniformInt(rng, 0, 2)) {
            case 0:  // about +-2^53
                v = limit + uniformInt(rng, -1000, 1000);
                break;
            case 1:  // up to the largest sums and distances (255 * 2^47)
                v = int64_t(uniformBelowOrAt(rng, 255 * (uint64_t(1) << 47)));
                break;
            default:
                v = int64_t(uniformBelowOrAt(rng, uint64_t(1) << 31));
                break;
        }
        v = uniformInt(rng, 0, 1) ? v : -v;
        const SignedWide wide = v;
        const double square = static_cast<double>(wide * wide);
        const double signedSquare = static_cast<double>(wide * (wide < 0 ? -wide : wide));
        ASSERT_EQ(WideLane::squareToDouble(uint64_t(v)), square) << v;
        ASSERT_EQ(WideLane::signedSquareToDouble(uint64_t(v)), signedSquare) << v;
    }
}

}  // namespace
