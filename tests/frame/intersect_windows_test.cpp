// The cut of a call's views to their common rectangle.
#include <gtest/gtest.h>

#include <vector>

#include "frame/intersect_windows.hpp"
#include "support/planes.hpp"
#include "xfault.h"

namespace {

using lt_test::Plane;

struct CutCase {
    Plane<uint8_t> source;
    Plane<uint32_t> input;
    Plane<uint8_t> destination;
    ximg_windowConst s, in;
    ximg_window d;
    ximg_windowConst sCut{}, inCut{};
    ximg_window dCut{};

    CutCase(ximg_rect sr, ximg_rect ir, ximg_rect dr)
        : source(sr, 2, false), input(ir, 0, true), destination(dr, 1, true),
          s(source.constView()), in(input.constView()), d(destination.view()) {}

    localThreshOutcome run() {
        const localThreshViewSlot further[] = {localThreshViewSlot::reading(&in, &inCut),
                                               localThreshViewSlot::writing(&d, &dCut)};
        return localThresh_intersectWindows(&s, &sCut, further);
    }
};

TEST(IntersectWindows, CutsEveryCopyToTheCommonRectangle) {
    CutCase t({0, 0, 100, 80}, {-5, -5, 120, 70}, {60, 40, 100, 80});
    const localThreshOutcome o = t.run();
    ASSERT_TRUE(o.ready);
    EXPECT_EQ(o.status, 0);
    // Common: columns 60..99, rows 40..64.
    for (const ximg_windowConst& v : {t.sCut, t.inCut, ximg_window_toConst(t.dCut)}) {
        EXPECT_EQ(v.x, 60);
        EXPECT_EQ(v.y, 40);
        EXPECT_EQ(v.width, 40);
        EXPECT_EQ(v.height, 25);
    }
    // Element (0, 0) of each copy is the same plane position in each buffer.
    EXPECT_EQ(t.sCut.pixels, &t.source.at(60, 40));
    EXPECT_EQ(t.inCut.pixels, &t.input.at(65, 45));
    EXPECT_EQ(t.dCut.pixels, &t.destination.at(0, 0));
    EXPECT_EQ(t.inCut.stride, t.input.stride());
    // The caller's views are untouched.
    EXPECT_EQ(t.s.width, 100);
    EXPECT_EQ(t.d.x, 60);
}

struct EndCase {
    const char* name;
    ximg_rect source, input, destination;
    bool inputNull, destinationNull;
    int32_t status;
};

TEST(IntersectWindows, EndsEmptyWithTheStatusOfTheTestThatFoundIt) {
    const EndCase cases[] = {
        {"destination apart", {0, 0, 4, 4}, {0, 0, 4, 4}, {9, 9, 2, 2}, false, false,
         ximg_infoNoCommonRect},
        {"input apart", {0, 0, 4, 4}, {-9, 0, 2, 2}, {0, 0, 4, 4}, false, false,
         ximg_infoNoCommonRect},
        {"null destination", {0, 0, 4, 4}, {0, 0, 4, 4}, {0, 0, 4, 4}, false, true, ximg_infoNullView},
        // Null tests of every view run before any common rectangle is formed.
        {"input apart, destination null", {0, 0, 4, 4}, {-9, 0, 2, 2}, {0, 0, 4, 4}, false, true,
         ximg_infoNullView},
        // Each pair may overlap while all three share nothing.
        {"pairwise only", {0, 0, 4, 4}, {3, 0, 4, 4}, {0, 0, 3, 4}, false, false,
         ximg_infoNoCommonRect},
    };
    for (const EndCase& c : cases) {
        CutCase t(c.source, c.input, c.destination);
        if (c.inputNull) t.in.width = 0;
        if (c.destinationNull) t.d.height = 0;
        const localThreshOutcome o = t.run();
        EXPECT_FALSE(o.ready) << c.name;
        EXPECT_EQ(o.status, c.status) << c.name;
    }
}

TEST(IntersectWindows, EveryLayerFailureEndsTheCut) {
    uint32_t nth = 1;
    for (;; ++nth) {
        CutCase t({0, 0, 10, 10}, {2, 2, 10, 10}, {-1, -1, 5, 5});
        xfault_arm(xfault_opAny, nth, ximg_errBadArgument);
        const localThreshOutcome o = t.run();
        const bool fired = xfault_fired();
        xfault_disarm();
        if (!fired) {
            EXPECT_TRUE(o.ready);
            break;
        }
        EXPECT_FALSE(o.ready) << nth;
        EXPECT_EQ(o.status, ximg_errBadArgument) << nth;
    }
    // 3 null tests, 1 rectangle, 2 x (gcr + re-point), 3 cuts.
    EXPECT_EQ(nth, 3u + 1u + 4u + 3u + 1u);
}

}  // namespace
