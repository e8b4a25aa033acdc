// The certified decisions of both roads against their exact decisions: the
// direct road's float decision against the direct kernels' exact one, the
// integral road's against the threshold kernels' exact double steps. On
// every lane target, every verdict called certain must be the exact
// decision's, on neighbourhoods built to sit on, beside and just inside the
// margin of their boundary, on the largest neighbourhoods covered and on
// whole random pages (each case run on both roads, a table of roads); the
// integral road also on statistics no neighbourhood has (garbage views);
// and on pages few pixels may be unsure, or a decision would be correct
// and useless.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "certified_runs.hpp"
#include "certified/certified_decision.hpp"
#include "certified/integral_decision.hpp"
#include "direct/direct_decision.hpp"
#include "threshold/decision.hpp"
#include "support/random_images.hpp"

namespace {

using lt_certified::Call;
using lt_certified::IntegralInputs;
using lt_certified::Stats;
using lt_certified::Verdict;
using lt_test::Rng;
using lt_test::uniformInt;

Call callOf(uint32_t mode, double k, int32_t minOffset) {
    localThreshParams p;
    xip_localThreshParams_init(&p);
    p.mode = mode;
    p.k = k;
    p.minOffset = minOffset;
    const localThreshDirectFactors f = localThresh_directFactors(p);
    return Call{mode, f.k, f.kk, f.minOffset};
}

// The threshold kernels' exact steps (threshold/decision.hpp, one lane).
bool exactIntegralHigh(const Call& c, const IntegralInputs& s) {
    using One = localThresh_lanes::OneLane;
    const double T = c.mode == 1 ? localThreshSauvola<One>::make(c.k).threshold(double(s.sum), s.squareSum, s.n)
                                 : localThreshNiblack<One>::make(c.k, double(c.minOffset))
                                       .threshold(double(s.sum), s.squareSum, s.n);
    return double(s.pixel) >= T;
}

bool exactHigh(const Call& c, const Stats& s) {
    const localThreshDirectStats st{s.n, s.sum, s.squareSum, int64_t(s.n) * s.pixel - s.sum};
    const localThreshDirectFactors f{c.k, c.kk, c.minOffset};
    return localThresh_directHigh(c.mode, st, f);
}

// The statistics of a neighbourhood given as (value, count) pairs; p is
// one of its values.
struct Level {
    int32_t value;
    int32_t count;
};

Stats statsOf(const std::vector<Level>& levels, int32_t p) {
    Stats s{0, 0, 0, p};
    for (const Level& l : levels) {
        s.n += l.count;
        s.sum += l.value * l.count;
        s.squareSum += uint64_t(l.value * l.value) * uint64_t(l.count);
    }
    return s;
}

std::string describe(const Call& c, const Stats& s) {
    char text[200];
    std::snprintf(text, sizeof text, "mode %u k %.17g minOffset %d: n %d S %d Q %llu p %d", c.mode, c.k,
                  c.minOffset, s.n, s.sum, (unsigned long long)s.squareSum, s.pixel);
    return text;
}

std::string describe(const Call& c, const IntegralInputs& s) {
    char text[220];
    std::snprintf(text, sizeof text, "mode %u k %.17g minOffset %d: n %.17g S %u Q %.17g p %d", c.mode, c.k,
                  c.minOffset, s.n, s.sum, s.squareSum, s.pixel);
    return text;
}

// Runs the pixels on every lane target (run(target, out) writes their
// verdicts): each certain verdict must be exact(pixel), and every target
// must give the one-lane form's verdicts. Returns the number of unsure pixels.
template <class Inputs, class Run, class Exact>
std::size_t expectCertainVerdicts(const char* road, const Call& call, const std::vector<Inputs>& pixels, Run run,
                                  Exact exact) {
    std::vector<Verdict> first;
    std::size_t unsure = 0;
    for (const lt_certified::LaneTarget& target : lt_certified::laneTargets()) {
        std::vector<Verdict> verdicts(pixels.size());
        run(target, verdicts.data());
        int32_t wrong = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            if (verdicts[i] == Verdict::unsure) {
                continue;
            }
            const bool high = exact(call, pixels[i]);
            if ((verdicts[i] == Verdict::high) != high && ++wrong <= 3) {
                ADD_FAILURE() << road << " road, " << target.name << " calls " << (high ? "low" : "high")
                              << " certain where the exact decision is not: " << describe(call, pixels[i]);
            }
        }
        EXPECT_EQ(wrong, 0) << road << " road, " << target.name;
        if (first.empty()) {
            first = verdicts;
            for (const Verdict v : verdicts) {
                unsure += v == Verdict::unsure;
            }
        } else {
            EXPECT_EQ(verdicts, first) << road << " road, " << target.name << " differs from the one-lane form";
        }
    }
    return unsure;
}

// The integral road (the threshold kernels' exact steps).
std::size_t expectCertainIntegralVerdictsExact(const Call& call, const std::vector<IntegralInputs>& pixels) {
    EXPECT_TRUE(localThresh_certified::coversIntegral(call.mode, call.k, call.minOffset, 2, 2));
    return expectCertainVerdicts(
        "integral", call, pixels,
        [&](const lt_certified::LaneTarget& target, Verdict* out) {
            target.runIntegral(call, pixels.data(), pixels.size(), out);
        },
        exactIntegralHigh);
}

// The direct road's statistics as the integral road reads them, for the
// neighbourhoods of two or more pixels it covers.
std::vector<IntegralInputs> integralInputsOf(const std::vector<Stats>& pixels) {
    std::vector<IntegralInputs> out;
    for (const Stats& s : pixels) {
        if (s.n >= 2 && s.n <= localThresh_certified::largestIntegralNeighbourhood) {
            out.push_back({uint32_t(s.sum), double(s.squareSum), double(s.n), s.pixel});
        }
    }
    return out;
}

// The direct road (the direct kernels' exact decision). wide: the decision
// handed d and float(R), as the sweep with 64-bit square sums hands them.
std::size_t expectCertainDirectVerdictsExact(const Call& call, const std::vector<Stats>& pixels, bool wide) {
    EXPECT_TRUE(localThresh_certified::covers(call.mode, call.k, call.minOffset, 1));
    return expectCertainVerdicts(
        "direct", call, pixels,
        [&](const lt_certified::LaneTarget& target, Verdict* out) {
            (wide ? target.runWide : target.run)(call, pixels.data(), pixels.size(), out);
        },
        exactHigh);
}

// The roads every case below runs on: the same neighbourhoods, each road's
// certified decision against its own exact one.
struct Road {
    const char* name;
    std::size_t (*check)(const Call& call, const std::vector<Stats>& pixels, bool wide);
};

const Road roads[] = {
    {"direct", expectCertainDirectVerdictsExact},
    {"integral",
     [](const Call& call, const std::vector<Stats>& pixels, bool) {
         return expectCertainIntegralVerdictsExact(call, integralInputsOf(pixels));
     }},
};

// Every road's certain verdicts exact on the pixels; the unsure pixels of
// all roads.
std::size_t expectCertainVerdictsExact(const Call& call, const std::vector<Stats>& pixels, bool wide = false) {
    std::size_t unsure = 0;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        unsure += road.check(call, pixels, wide);
    }
    return unsure;
}

// Parameters of every sign and size the decision covers, with the usual ones.
std::vector<double> someK(Rng& rng) {
    std::vector<double> ks{0.2, -0.2, 0.5, -0.5, 0.34, 1.5, -1.5, 0.05, 3.0, 0x1p-16, -0x1p-16, 0x1p16};
    for (int i = 0; i < 6; ++i) {
        const double size = std::exp2(std::uniform_real_distribution<double>(-16.0, 16.0)(rng));
        ks.push_back(uniformInt(rng, 0, 1) ? size : -size);
    }
    return ks;
}

// A random neighbourhood of n pixels: a few levels of any spread, or flat
// with outliers, or binary; p one of its values.
Stats anyNeighbourhood(int32_t n, Rng& rng) {
    const int32_t kind = uniformInt(rng, 0, 3);
    const int32_t count = kind == 3 ? 2 : uniformInt(rng, 1, std::min(n, 6));
    const int32_t base = uniformInt(rng, 0, 255);
    // Shares from sorted cut points; flat with outliers keeps few pixels
    // off the first level.
    std::vector<int32_t> cuts{0, n};
    for (int32_t i = 1; i < count; ++i) {
        cuts.push_back(kind == 2 ? n - uniformInt(rng, 0, std::min(n, 3)) : uniformInt(rng, 0, n));
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<Level> levels;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t value = kind == 0 ? uniformInt(rng, 0, 255)
                              : kind == 1 ? std::clamp(base + uniformInt(rng, -3, 3), 0, 255)
                              : kind == 2 ? (i == 0 ? base : uniformInt(rng, 0, 255))
                                          : 255 * i;
        levels.push_back({value, cuts[std::size_t(i) + 1] - cuts[std::size_t(i)]});
    }
    // p is a pixel of the neighbourhood: a level that holds one.
    std::vector<int32_t> held;
    for (const Level& l : levels) {
        if (l.count > 0) {
            held.push_back(l.value);
        }
    }
    return statsOf(levels, held[std::size_t(uniformInt(rng, 0, int32_t(held.size()) - 1))]);
}

int32_t anySize(Rng& rng) {
    switch (uniformInt(rng, 0, 4)) {
        case 0:
            return uniformInt(rng, 1, 12);
        case 1:
            return uniformInt(rng, 13, 400);
        case 2:
            return uniformInt(rng, 401, 20000);
        case 3:
            return uniformInt(rng, 20001, int32_t(localThresh_certified::largestNeighbourhood));
        default:
            return int32_t(localThresh_certified::largestNeighbourhood) - uniformInt(rng, 0, 3);
    }
}

// The same neighbourhood with its pixel p at every value: each boundary is
// met from both sides, a unit apart, and integer offset ties (d = mo * n)
// occur exactly.
std::vector<Stats> everyPixelValue(const std::vector<Level>& rest) {
    std::vector<Stats> out;
    for (int32_t p = 0; p <= 255; ++p) {
        std::vector<Level> levels = rest;
        levels.push_back({p, 1});
        out.push_back(statsOf(levels, p));
    }
    return out;
}

TEST(CertifiedDecision, ReportsItsLaneTargets) {
    std::string names;
    for (const auto& t : lt_certified::laneTargets()) {
        names += " " + t.name;
    }
    std::printf("certified decision lane targets run:%s\n", names.c_str());
    EXPECT_EQ(lt_certified::laneTargets().front().name, "scalar");
}

TEST(CertifiedDecision, CoversOnlyItsProvenRange) {
    namespace c = localThresh_certified;
    EXPECT_TRUE(c::covers(0, 0.2, 10, 66051));
    EXPECT_FALSE(c::covers(0, 0.2, 10, 66052));
    EXPECT_TRUE(c::covers(0, -0x1p16, 255, 1));
    EXPECT_FALSE(c::covers(0, 0.2, 256, 9));
    EXPECT_FALSE(c::covers(0, 0.2, -1, 9));
    EXPECT_TRUE(c::covers(1, 0.2, 100000, 9));  // Sauvola reads no minOffset
    for (const double k : {0.0, -0.0, 0x1p-17, 0x1p17, double(INFINITY), -double(INFINITY), double(NAN)}) {
        EXPECT_FALSE(c::covers(0, k, 10, 9)) << k;
        EXPECT_FALSE(c::covers(1, k, 10, 9)) << k;
    }
    EXPECT_FALSE(c::covers(2, 0.2, 10, 9));
    EXPECT_TRUE(c::coversWide(0, 0.2, 10, 372181, 609));
    EXPECT_FALSE(c::coversWide(0, 0.2, 10, 372182, 609));
    EXPECT_TRUE(c::coversWide(1, 0.2, 10, 180 * 2064, 2064));  // the tallest columns
    EXPECT_FALSE(c::coversWide(1, 0.2, 10, 180 * 2065, 2065));
    EXPECT_FALSE(c::coversWide(0, 0.0, 10, 9, 3));
    // The integral road: 255 N < 2^26, and no one-pixel neighbourhood.
    EXPECT_LT(255 * c::largestIntegralNeighbourhood, int64_t(1) << 26);
    EXPECT_GE(255 * (c::largestIntegralNeighbourhood + 1), int64_t(1) << 26);
    EXPECT_TRUE(c::coversIntegral(0, 0.2, 10, 2, 263172));
    EXPECT_FALSE(c::coversIntegral(0, 0.2, 10, 2, 263173));
    EXPECT_FALSE(c::coversIntegral(0, 0.2, 10, 1, 9));
    EXPECT_FALSE(c::coversIntegral(0, double(NAN), 10, 2, 9));
    EXPECT_FALSE(c::coversIntegral(0, 0.2, 256, 2, 9));
}

// Beyond the 32-bit square sums, up to the largest neighbourhood the wide
// form covers: random neighbourhoods, every pixel value's boundary met by
// solving k for it, binary content at the bound.
TEST(CertifiedDecision, CertainVerdictsAreExactBeyondThe32BitSquareSums) {
    Rng rng(71);
    const int32_t largest = int32_t(localThresh_certified::largestWideNeighbourhood);
    std::size_t unsure = 0, total = 0;
    for (int32_t round = 0; round < 400; ++round) {
        const int32_t n = round < 20 ? largest - round : uniformInt(rng, 66052, largest);
        std::vector<Stats> pixels;
        if (round < 20) {
            const int32_t white = uniformInt(rng, 1, n - 1);
            pixels.push_back(statsOf({{255, white}, {0, n - white}}, 255));
            pixels.push_back(statsOf({{255, white}, {0, n - white}}, 0));
        }
        for (int32_t i = 0; i < 30; ++i) {
            pixels.push_back(anyNeighbourhood(n, rng));
        }
        std::vector<Call> calls{callOf(0, 0.2, 10), callOf(0, -0.2, 0), callOf(1, 0.5, 0), callOf(1, -0.3, 0)};
        const Stats& s = pixels.back();
        const long double ln = s.n, S = s.sum, Q = (long double)s.squareSum;
        const long double d = ln * s.pixel - S, V = ln * Q - S * S;
        if (V > 0 && d != 0 && S != 0) {
            const long double kNiblack = std::copysign(std::sqrt(d * d * (ln - 1) / (V * ln)), d);
            const long double sd = std::sqrt(V / (ln * (ln - 1)));
            const long double kSauvola = -d / (S * (1 - sd / 128));
            for (int32_t step = -30; step <= 30; step += 3) {
                const long double factor = 1 + step * 0x1p-25L;
                calls.push_back(callOf(0, double(kNiblack * factor), 0));
                calls.push_back(callOf(1, double(kSauvola * factor), 0));
            }
        }
        for (const Call& call : calls) {
            if (localThresh_certified::coversWide(call.mode, call.k, call.minOffset, n, 1)) {
                unsure += expectCertainVerdictsExact(call, pixels, true);
                total += pixels.size();
            }
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    std::printf("beyond 32-bit square sums: %zu of %zu unsure\n", unsure, total);
}

// Random neighbourhoods of every size the decision covers, every pixel value.
TEST(CertifiedDecision, CertainVerdictsAreExactOnRandomNeighbourhoods) {
    Rng rng(41);
    for (int32_t round = 0; round < 24; ++round) {
        std::vector<Stats> pixels;
        for (int32_t i = 0; i < 3000; ++i) {
            pixels.push_back(anyNeighbourhood(anySize(rng), rng));
        }
        for (const double k : someK(rng)) {
            for (const uint32_t mode : {0u, 1u}) {
                for (const int32_t minOffset : {0, 1, 10, uniformInt(rng, 2, 255), 255}) {
                    expectCertainVerdictsExact(callOf(mode, k, minOffset), pixels);
                    if (mode == 1) {
                        break;
                    }
                }
            }
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

// Each pixel value against fixed surroundings: the boundaries of the sign
// tests, of the offset test and of the formula are crossed a unit apart.
TEST(CertifiedDecision, CertainVerdictsAreExactOneUnitEitherSideOfTheThreshold) {
    Rng rng(43);
    for (int32_t round = 0; round < 300; ++round) {
        const Stats around = anyNeighbourhood(anySize(rng), rng);
        // The surroundings as two levels of the same sum of squares is not
        // needed: any multiset will do, so take it as levels again.
        std::vector<Level> rest;
        const int32_t n = std::max(1, around.n - 1);
        const int32_t a = uniformInt(rng, 0, 255), b = uniformInt(rng, 0, 255);
        const int32_t share = uniformInt(rng, 0, n);
        rest.push_back({a, share});
        rest.push_back({b, n - share});
        const std::vector<Stats> pixels = everyPixelValue(rest);
        for (const double k : {0.2, -0.2, 0.5, 1.5, -0.7, 0.05}) {
            for (const int32_t minOffset : {0, 10, 40}) {
                expectCertainVerdictsExact(callOf(0, k, minOffset), pixels);
            }
            expectCertainVerdictsExact(callOf(1, k, 0), pixels);
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

// Pixels exactly on their threshold, in exact arithmetic. n - j pixels of
// value p and j of value a have d = j (p - a), V = j (n - j)(p - a)^2, so
// the Niblack formula ties where k^2 = j (n - 1) / (n (n - j)): j = 1 and
// n = 4^i give k = 2^-i; n = 4 with j = 3 gives k = 1.5. The offset test
// ties where n minOffset^2 = k^2 (p - a)^2 with j = 1 (k 0.5, n 4,
// |p - a| = 4 minOffset). The tie's parameter is also moved by a few float
// ulps either way, which puts the neighbourhood inside the margin.
TEST(CertifiedDecision, CertainVerdictsAreExactOnAndInsideTheMarginOfTies) {
    Rng rng(47);
    std::vector<std::pair<Call, std::vector<Stats>>> cases;
    auto perturbed = [&](uint32_t mode, double k, int32_t minOffset, const std::vector<Stats>& pixels) {
        for (int32_t step = -48; step <= 48; ++step) {
            cases.push_back({callOf(mode, k * (1.0 + step * 0x1p-25), minOffset), pixels});
        }
    };
    for (int32_t i = 1; i <= 8; ++i) {
        const int32_t n = 1 << (2 * i);  // 4 .. 65536
        std::vector<Stats> pixels;
        for (int32_t t = 0; t < 64; ++t) {
            const int32_t p = uniformInt(rng, 0, 255), a = uniformInt(rng, 0, 255);
            pixels.push_back(statsOf({{p, n - 1}, {a, 1}}, p));
        }
        const double k = std::ldexp(1.0, -i);
        perturbed(0, k, 0, pixels);
        perturbed(0, -k, 0, pixels);
    }
    {
        std::vector<Stats> three, offset;
        for (int32_t p = 0; p <= 255; ++p) {
            for (const int32_t a : {p - 40, p + 40, p - 100, p + 100}) {
                if (a >= 0 && a <= 255) {
                    three.push_back(statsOf({{p, 1}, {a, 3}}, p));
                    offset.push_back(statsOf({{p, 3}, {a, 1}}, p));
                }
            }
        }
        perturbed(0, 1.5, 0, three);
        perturbed(0, -1.5, 0, three);
        perturbed(0, 0.5, 10, offset);   // |p - a| = 40
        perturbed(0, -0.5, 10, offset);
        perturbed(0, 0.5, 25, offset);   // |p - a| = 100
    }
    std::size_t unsure = 0, total = 0;
    for (const auto& [call, pixels] : cases) {
        unsure += expectCertainVerdictsExact(call, pixels);
        total += pixels.size();
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    std::printf("ties and near ties: %zu of %zu unsure\n", unsure, total);
    EXPECT_GT(unsure, 0u);  // the margin is met, so some must be unsure
}

// Random neighbourhoods with k solved for their exact boundary (in long
// double) and moved by relative steps of 2^-25: the formula of both modes
// and the offset test of Niblack, each met inside its margin.
TEST(CertifiedDecision, CertainVerdictsAreExactWhereKIsSolvedForTheBoundary) {
    Rng rng(53);
    std::size_t unsure = 0, total = 0;
    for (int32_t round = 0; round < 1500; ++round) {
        const Stats s = anyNeighbourhood(anySize(rng), rng);
        const long double n = s.n, S = s.sum, Q = s.squareSum;
        const long double d = n * s.pixel - S;
        const long double V = n * Q - S * S;
        if (s.n < 2 || V <= 0 || d == 0 || S == 0) {
            continue;
        }
        std::vector<Call> calls;
        // Niblack: d^2 (n - 1) = k^2 V n, k of the sign of d.
        const long double kNiblack = std::copysign(std::sqrt(d * d * (n - 1) / (V * n)), d);
        // Niblack's offset test: (n - 1) n mo^2 = k^2 V.
        const int32_t mo = uniformInt(rng, 1, 255);
        const long double kOffset = mo * std::sqrt((n - 1) * n / V);
        // Sauvola: S k + d = k S s / 128, s = sqrt(V / (n (n - 1))).
        const long double sd = std::sqrt(V / (n * (n - 1)));
        const long double kSauvola = -d / (S * (1 - sd / 128));
        for (int32_t step = -40; step <= 40; step += 2) {
            const long double factor = 1 + step * 0x1p-25L;
            calls.push_back(callOf(0, double(kNiblack * factor), 0));
            calls.push_back(callOf(0, double(kNiblack * factor), mo));
            calls.push_back(callOf(0, double(kOffset * factor), mo));
            calls.push_back(callOf(0, double(-kOffset * factor), mo));
            calls.push_back(callOf(1, double(kSauvola * factor), 0));
        }
        for (const Call& call : calls) {
            if (!localThresh_certified::covers(call.mode, call.k, call.minOffset, s.n)) {
                continue;
            }
            unsure += expectCertainVerdictsExact(call, {s});
            ++total;
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    std::printf("solved boundaries: %zu of %zu unsure\n", unsure, total);
    EXPECT_GT(unsure, 0u);
}

// The largest neighbourhoods covered, with the largest sums, distances and
// square sums: binary content (S, d, R near 2^24, 2^24, 2^32), and k solved
// for the boundary as above.
TEST(CertifiedDecision, CertainVerdictsAreExactOnTheLargestNeighbourhoods) {
    Rng rng(59);
    const int32_t largest = int32_t(localThresh_certified::largestNeighbourhood);
    std::vector<Stats> pixels;
    for (const int32_t n : {largest, largest - 1, 65536, 257 * 257}) {
        for (const int32_t white : {0, 1, n / 2, n - 1, n}) {
            for (const int32_t p : {0, 255}) {
                if ((p == 255 && white > 0) || (p == 0 && white < n)) {
                    pixels.push_back(statsOf({{255, white}, {0, n - white}}, p));
                }
            }
        }
        for (int32_t i = 0; i < 200; ++i) {
            pixels.push_back(anyNeighbourhood(n, rng));
        }
    }
    for (const double k : someK(rng)) {
        for (const int32_t minOffset : {0, 10, 255}) {
            expectCertainVerdictsExact(callOf(0, k, minOffset), pixels);
        }
        expectCertainVerdictsExact(callOf(1, k, 0), pixels);
    }
}

// Every pixel of a random page and of a document-like page (light paper,
// dark strokes, noise), under windows up to the largest covered: all certain
// verdicts exact, and few pixels unsure.
TEST(CertifiedDecision, CertainVerdictsAreExactOnPagesAndFewAreUnsure) {
    const int32_t width = 300, height = 260;
    std::size_t unsureTotal = 0, decided = 0;
    for (const bool document : {false, true}) {
        Rng rng(document ? 61 : 67);
        std::vector<int32_t> page(std::size_t(width) * height);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const bool stroke = (x / 3) % 7 == 0 && (y / 11) % 3 != 0;
                page[std::size_t(y) * width + x] =
                    document ? std::clamp((stroke ? 40 : 225) + uniformInt(rng, -6, 6), 0, 255)
                             : uniformInt(rng, 0, 255);
            }
        }
        // Integral images of values and squares, for exact window sums.
        std::vector<int64_t> sum((width + 1) * std::size_t(height + 1)), square(sum.size());
        auto at = [&](int32_t x, int32_t y) { return std::size_t(y) * (width + 1) + x; };
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const int64_t v = page[std::size_t(y) * width + x];
                sum[at(x + 1, y + 1)] = v + sum[at(x, y + 1)] + sum[at(x + 1, y)] - sum[at(x, y)];
                square[at(x + 1, y + 1)] = v * v + square[at(x, y + 1)] + square[at(x + 1, y)] - square[at(x, y)];
            }
        }
        for (const int32_t window : {15, 51, 257}) {
            const int32_t r = window / 2;
            std::vector<Stats> pixels;
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    const int32_t x0 = std::max(0, x - r), x1 = std::min(width, x + r + 1);
                    const int32_t y0 = std::max(0, y - r), y1 = std::min(height, y + r + 1);
                    auto box = [&](const std::vector<int64_t>& t) {
                        return t[at(x1, y1)] - t[at(x0, y1)] - t[at(x1, y0)] + t[at(x0, y0)];
                    };
                    pixels.push_back({(x1 - x0) * (y1 - y0), int32_t(box(sum)), uint32_t(box(square)),
                                      page[std::size_t(y) * width + x]});
                }
            }
            for (const double k : {0.2, 0.5, -0.2}) {
                for (const uint32_t mode : {0u, 1u}) {
                    for (const int32_t minOffset : {0, 10}) {
                        const std::size_t unsure = expectCertainVerdictsExact(callOf(mode, k, minOffset), pixels);
                        unsureTotal += unsure;
                        decided += pixels.size();
                        // A share far above what rounding explains means a
                        // filter too timid to earn its keep.
                        EXPECT_LT(double(unsure), 1e-3 * double(pixels.size()))
                            << (document ? "document" : "random") << " window " << window << " mode "
                            << mode << " k " << k << " minOffset " << minOffset;
                    }
                }
            }
        }
    }
    std::printf("pages: %zu of %zu pixels unsure\n", unsureTotal, decided);
}

}  // namespace

namespace {

// The integral road at its largest neighbourhoods (N, N - 1, 513 x 513,
// 401 x 401): binary content (the largest S, Q and V) and random
// neighbourhoods, k solved for the boundary and moved by steps of 2^-45,
// within the exact steps' own rounding.
TEST(CertifiedDecision, IntegralVerdictsAreExactOnTheLargestNeighbourhoods) {
    Rng rng(83);
    const int32_t largest = int32_t(localThresh_certified::largestIntegralNeighbourhood);
    std::size_t unsure = 0, total = 0;
    for (const int32_t n : {largest, largest - 1, 513 * 513, 401 * 401}) {
        std::vector<Stats> pixels;
        for (const int32_t white : {0, 1, n / 2, n - 1, n}) {
            for (const int32_t p : {0, 255}) {
                if ((p == 255 && white > 0) || (p == 0 && white < n)) {
                    pixels.push_back(statsOf({{255, white}, {0, n - white}}, p));
                }
            }
        }
        for (int32_t i = 0; i < 100; ++i) {
            pixels.push_back(anyNeighbourhood(n, rng));
        }
        std::vector<Call> calls;
        for (const double k : someK(rng)) {
            calls.push_back(callOf(0, k, 0));
            calls.push_back(callOf(0, k, 10));
            calls.push_back(callOf(1, k, 0));
        }
        const Stats& s = pixels.back();
        const long double ln = s.n, S = s.sum, Q = (long double)s.squareSum;
        const long double d = ln * s.pixel - S, V = ln * Q - S * S;
        if (V > 0 && d != 0 && S != 0) {
            const long double kNiblack = std::copysign(std::sqrt(d * d * (ln - 1) / (V * ln)), d);
            const long double kSauvola = -d / (S * (1 - std::sqrt(V / (ln * (ln - 1))) / 128));
            for (int32_t step = -20; step <= 20; ++step) {
                calls.push_back(callOf(0, double(kNiblack * (1 + step * 0x1p-45L)), 0));
                calls.push_back(callOf(1, double(kSauvola * (1 + step * 0x1p-45L)), 0));
            }
        }
        for (const Call& call : calls) {
            if (localThresh_certified::coversParameters(call.mode, call.k, call.minOffset)) {
                unsure += expectCertainIntegralVerdictsExact(call, integralInputsOf(pixels));
                total += pixels.size();
            }
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    std::printf("integral road, largest neighbourhoods: %zu of %zu unsure\n", unsure, total);
}

// Statistics that no neighbourhood has, as caller-made integral views give
// them: square sums that are NaN, infinite, negative, non-integers, huge or
// below S^2 / n; sums beyond 255 n (wrapped); V = 0 off the mean; counts
// beyond the range, of any size; and plausible ones (whole, in range,
// n Q >= S^2) that belong to no pixels. Each certain verdict must be the
// exact steps', with k and minOffset of every kind, including k solved for
// the pixel's boundary.
TEST(CertifiedDecision, IntegralVerdictsAreExactOnGarbageViews) {
    Rng rng(89);
    const double inf = std::numeric_limits<double>::infinity();
    std::size_t unsure = 0, total = 0;
    for (int32_t round = 0; round < 60; ++round) {
        std::vector<IntegralInputs> pixels;
        for (int32_t i = 0; i < 2000; ++i) {
            IntegralInputs in{};
            const int32_t kind = uniformInt(rng, 0, 11);
            const int32_t n = uniformInt(rng, 0, 3) == 0 ? uniformInt(rng, 2, 20) : uniformInt(rng, 2, 300000);
            in.n = kind == 9 ? double(uint32_t(rng())) : double(n);
            in.pixel = uniformInt(rng, 0, 255);
            const uint32_t plausibleS = uint32_t(uniformInt(rng, 0, 255 * std::min(n, 263172)));
            in.sum = kind == 1 ? uint32_t(rng()) : plausibleS;
            const double S = double(in.sum), fitQ = S * S / double(n);
            switch (kind) {
                case 0:  // NaN, infinities, signed zeros, huge
                    in.squareSum = std::array<double, 6>{std::nan(""), inf, -inf, -0.0, 1e300, 0x1p60}
                        [std::size_t(uniformInt(rng, 0, 5))];
                    break;
                case 2:  // not a whole number
                    in.squareSum = std::floor(fitQ) + std::uniform_real_distribution<double>(0.001, 0.999)(rng);
                    break;
                case 3:  // below S^2 / n: V < 0
                    in.squareSum = std::floor(fitQ * std::uniform_real_distribution<double>(0.0, 1.0)(rng));
                    break;
                case 4:  // negative
                    in.squareSum = -double(uniformInt(rng, 1, 1 << 30));
                    break;
                case 10:
                case 11: {  // nearly flat: S = n a + r, V = n Q - S^2 in 0 .. n + 2n, so
                            // that the exact steps' cancelling variance errs most
                    const int32_t a = uniformInt(rng, 1, 254), big = uniformInt(rng, 20000, 263172);
                    in.n = big;
                    in.sum = uint32_t(int64_t(a) * big + uniformInt(rng, 1, 100));
                    const double sum = double(in.sum);
                    in.squareSum = std::ceil(sum * sum / big) + double(uniformInt(rng, 0, 2));
                    in.pixel = a + uniformInt(rng, 0, 1);
                    break;
                }
                case 5: {  // V = 0 with d != 0: n = 4, S = 2j, Q = j^2
                    const int32_t j = 2 * uniformInt(rng, 0, 254) + 1;
                    in.n = 4;
                    in.sum = uint32_t(2 * j);
                    in.squareSum = double(j) * j;
                    break;
                }
                default:  // plausible: whole, in range, often n Q >= S^2
                    in.squareSum = std::min(65025.0 * n, std::ceil(fitQ) + double(uniformInt(rng, 0, 3000)));
            }
            pixels.push_back(in);
        }
        std::vector<Call> calls;
        for (const double k : someK(rng)) {
            calls.push_back(callOf(0, k, 0));
            calls.push_back(callOf(0, k, uniformInt(rng, 1, 255)));
            calls.push_back(callOf(1, k, 0));
        }
        // k solved for the boundary of some pixels (Niblack: p = m + k s,
        // Sauvola: p = m (1 + k (s / 128 - 1))), in long double, and moved
        // by relative steps from 2^-50 to 2^-14: inside the exact steps'
        // own error, which nearly flat statistics make largest.
        for (int32_t solved = 0; solved < 6; ++solved) {
            const IntegralInputs& at = pixels[std::size_t(uniformInt(rng, 0, int32_t(pixels.size()) - 1))];
            const long double n = at.n, S = at.sum, Q = at.squareSum;
            const long double m = S / n, s = std::sqrt((Q - S * m) / (n - 1));
            if (!(s > 0) || !(m > 0) || at.pixel == m || !std::isfinite(double(s))) {
                continue;
            }
            for (int32_t shift = 14; shift <= 50; shift += 4) {
                for (const int32_t step : {-3, -1, 0, 1, 3}) {
                    const long double factor = 1 + step * std::ldexp(1.0L, -shift);
                    calls.push_back(callOf(0, double((at.pixel - m) / s * factor), 0));
                    calls.push_back(callOf(1, double((at.pixel / m - 1) / (s / 128 - 1) * factor), 0));
                }
            }
        }
        for (const Call& call : calls) {
            if (localThresh_certified::coversParameters(call.mode, call.k, call.minOffset)) {
                unsure += expectCertainIntegralVerdictsExact(call, pixels);
                total += pixels.size();
            }
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    std::printf("integral road, garbage views: %zu of %zu unsure\n", unsure, total);
}

// Statistics outside the premises are never decided in floats: NaN, a
// non-integer, a negative V, a count beyond N, V = 0 off the mean.
TEST(CertifiedDecision, IntegralLanesOutsideThePremisesAreUnsure) {
    const std::vector<IntegralInputs> pixels{
        {100, std::nan(""), 4, 25},         {100, 2500.5, 4, 25},
        {100, 2499, 4, 25},                 {100, 3000, 263173, 25},
        {6, 9, 4, 1},                       {0xFFFFFF00u, 1e9, 9, 200},
    };
    for (const uint32_t mode : {0u, 1u}) {
        for (const int32_t minOffset : {0, 10}) {
            const Call call = callOf(mode, 0.2, minOffset);
            for (const lt_certified::LaneTarget& target : lt_certified::laneTargets()) {
                std::vector<Verdict> verdicts(pixels.size());
                target.runIntegral(call, pixels.data(), pixels.size(), verdicts.data());
                for (std::size_t i = 0; i < pixels.size(); ++i) {
                    EXPECT_EQ(verdicts[i], Verdict::unsure) << target.name << ": " << describe(call, pixels[i]);
                }
            }
        }
    }
}

}  // namespace

namespace {

// Where the exact steps err most: statistics whose V = n Q - S^2 is a few
// units while S is large (no page has them; a caller's views may), so that
// var = (Q - S m) / (n - 1) cancels almost wholly and s errs by a sizeable
// share of the bound; the pixel at the mean rounded, k solved for its
// boundary and moved by relative steps from 2^-2 (the exact steps' error is
// then a large part of the threshold's distance from the mean) to 2^-52.
TEST(CertifiedDecision, IntegralVerdictsAreExactWhereTheExactStepsErrMost) {
    Rng rng(97);
    std::size_t unsure = 0, total = 0, found = 0;
    for (int32_t round = 0; round < 300; ++round) {
        // n divides S^2 + c for a small c: then Q = (S^2 + c) / n and V = c.
        // Half the rounds take S near its largest, 255 n (where S^2 e is
        // near 1 and the cancellation worst), the others anywhere.
        const int64_t n = uniformInt(rng, 2000, 263172);
        const int64_t c = uniformInt(rng, 1, 3);
        const int64_t top = round % 2 ? 255 * n : uniformInt(rng, int32_t(n), int32_t(255 * n));
        int64_t S = 0;
        for (int64_t candidate = top; candidate > top - 4 * n && candidate > 0; --candidate) {
            if ((uint64_t(candidate) * uint64_t(candidate) + uint64_t(c)) % uint64_t(n) == 0) {  // below 2^53
                S = candidate;
                break;
            }
        }
        if (S == 0) {
            continue;
        }
        const uint64_t target = uint64_t(S) * uint64_t(S) + uint64_t(c);
        ++found;
        const double Q = double(uint64_t(target / uint64_t(n)));
        const long double ln = n, mean = (long double)S / ln;
        const long double deviation = std::sqrt((long double)c / (ln * (ln - 1)));
        std::vector<IntegralInputs> pixels;
        std::vector<Call> calls;
        for (const int32_t p : {int32_t(std::floor(mean)), int32_t(std::ceil(mean))}) {
            if (p < 0 || p > 255 || p == mean) {
                continue;
            }
            pixels.push_back({uint32_t(S), Q, double(n), p});
            const long double kNiblack = (p - mean) / deviation;
            const long double kSauvola = (p / mean - 1) / (deviation / 128 - 1);
            for (int32_t shift = 2; shift <= 52; shift += shift < 12 ? 1 : 4) {
                for (const int32_t step : {-3, -1, 0, 1, 3}) {
                    const long double factor = 1 + step * std::ldexp(1.0L, -shift);
                    calls.push_back(callOf(0, double(kNiblack * factor), 0));
                    calls.push_back(callOf(1, double(kSauvola * factor), 0));
                }
            }
        }
        for (const Call& call : calls) {
            if (localThresh_certified::coversParameters(call.mode, call.k, call.minOffset)) {
                unsure += expectCertainIntegralVerdictsExact(call, pixels);
                total += pixels.size();
            }
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    std::printf("integral road, cancelling statistics: %zu neighbourhoods, %zu of %zu verdicts unsure\n", found,
                unsure, total);
    EXPECT_GT(found, 10u);
}

}  // namespace
