// Every instruction-set target's integration against the scalar kernels,
// element for element and status for status: random sizes around the lane
// count, layouts, contents and masks, including masks with a bad byte
// anywhere (the elements left written before the stop must be the same).
#include <gtest/gtest.h>

#include <string>

#include "localthresh.h"
#include "support/forced_target.hpp"
#include "support/random_images.hpp"

namespace {

using lt_test::Plane;
using lt_test::Rng;
using lt_test::uniformInt;

// What one integration left behind: the status and every element of the
// three planes, padding included.
struct Outcome {
    int32_t status;
    std::vector<uint32_t> sum;
    std::vector<double> sqsum;
    std::vector<uint32_t> count;
    bool operator==(const Outcome&) const = default;
};

struct Case {
    Plane<uint8_t> source;
    Plane<uint8_t> mask;
    bool masked;
    int32_t padding;
    bool bottomUp;
};

int32_t anyWidth(Rng& rng) {
    switch (uniformInt(rng, 0, 2)) {
        case 0:
            return uniformInt(rng, 1, 10);
        case 1:
            // Around the steps of 8 (AVX2) and 16 (AVX-512) pixels and the
            // mask scans of 32 and 64 bytes.
            return 8 * uniformInt(rng, 1, 12) + uniformInt(rng, -1, 2);
        default:
            return uniformInt(rng, 20, 300);
    }
}

Case makeCase(uint64_t seed) {
    Rng rng(seed);
    const ximg_rect rect{uniformInt(rng, -5, 5), uniformInt(rng, -5, 5), anyWidth(rng),
                         uniformInt(rng, 1, 12)};
    Case c{Plane<uint8_t>(rect, uniformInt(rng, 0, 1) * uniformInt(rng, 1, 7), uniformInt(rng, 0, 1)),
           Plane<uint8_t>(rect, uniformInt(rng, 0, 3), uniformInt(rng, 0, 1)),
           uniformInt(rng, 0, 1) == 1, uniformInt(rng, 0, 5), uniformInt(rng, 0, 1) == 1};
    lt_test::fill(c.source, lt_test::allContents[uniformInt(rng, 0, 4)], rng);
    const double shares[] = {0.0, 1.0, 0.5, 0.9};
    lt_test::fillMask(c.mask, shares[uniformInt(rng, 0, 3)], rng);
    if (uniformInt(rng, 0, 2) == 0) {  // one bad byte, anywhere
        c.mask.at(uniformInt(rng, 0, rect.width - 1), uniformInt(rng, 0, rect.height - 1)) =
            uint8_t(uniformInt(rng, 1, 254));
    }
    return c;
}

// The case integrated on `target`; fails the test if another target ran.
Outcome runOn(const Case& c, lt_test::Target target) {
    lt_test::ForcedTarget forced(target);
    Plane<uint32_t> sum(c.source.rect(), c.padding, c.bottomUp, 0xDEADBEEF);
    Plane<double> sqsum(c.source.rect(), c.padding + 1, !c.bottomUp, -1.0);
    Plane<uint32_t> count(c.source.rect(), c.padding, !c.bottomUp, 0xCAFEF00D);
    const ximg_windowConst s = c.source.constView(), m = c.mask.constView();
    const ximg_windowConst sv = sum.constView(), qv = sqsum.constView(), nv = count.constView();
    const int32_t status = c.masked ? xip_localThresh_integrateWindowsMasked(&s, &m, &sv, &qv, &nv)
                                    : xip_localThresh_integrateWindows(&s, &sv, &qv);
    EXPECT_EQ(lt_test::lastTarget(), target) << lt_test::targetName(target);
    return Outcome{status, sum.storage(), sqsum.storage(), count.storage()};
}

TEST(TargetSameness, EveryTargetIntegratesAsTheScalarKernels) {
    constexpr uint64_t cases = 1500;
    int failures = 0, stopped = 0;
    for (uint64_t seed = 1; seed <= cases && failures < 5; ++seed) {
        const Case c = makeCase(seed);
        const Outcome expected = runOn(c, lt_test::Target::scalar);
        stopped += expected.status == xip_localThresh_errBadMask;
        for (const lt_test::Target target : lt_test::availableTargets()) {
            if (!(runOn(c, target) == expected)) {
                ADD_FAILURE() << "seed " << seed << " on " << lt_test::targetName(target)
                              << (c.masked ? " masked " : " ") << c.source.width() << "x"
                              << c.source.height();
                ++failures;
            }
        }
    }
    EXPECT_GT(stopped, 50);  // the bad-mask stop was exercised
    lt_test::reportTargets("integration kernels");
}

}  // namespace
