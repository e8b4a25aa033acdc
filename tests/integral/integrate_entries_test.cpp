// The window-level integration entries: test order, the cut to the common
// rectangle, and what a call that ends early leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include "integral_reference.hpp"
#include "localthresh.h"
#include "support/random_images.hpp"

namespace {

using lt_test::Plane;

struct Views {
    Plane<uint8_t> source{{0, 0, 6, 5}, 0, false, 10};
    Plane<uint8_t> mask{{0, 0, 6, 5}, 0, false, 255};
    Plane<uint32_t> sum{{0, 0, 6, 5}, 0, false, 0xDEADBEEF};
    Plane<double> sqsum{{0, 0, 6, 5}, 0, false, -1.0};
    Plane<uint32_t> count{{0, 0, 6, 5}, 0, false, 0xCAFEF00D};
    ximg_windowConst s = source.constView(), m = mask.constView(), su = sum.constView(),
                     q = sqsum.constView(), c = count.constView();

    int32_t plain(bool withSource = true, bool withSum = true, bool withSqsum = true) {
        return xip_localThresh_integrateWindows(withSource ? &s : nullptr, withSum ? &su : nullptr,
                                                withSqsum ? &q : nullptr);
    }
    int32_t masked() { return xip_localThresh_integrateWindowsMasked(&s, &m, &su, &q, &c); }
    bool untouched() const {
        for (uint32_t v : sum.storage()) if (v != 0xDEADBEEF) return false;
        for (double v : sqsum.storage()) if (v != -1.0) return false;
        for (uint32_t v : count.storage()) if (v != 0xCAFEF00D) return false;
        return true;
    }
};

TEST(IntegrateEntries, AbsentArgumentsAreRefusedFirst) {
    Views v;
    EXPECT_EQ(v.plain(false, true, true), xip_localThresh_errUnbound);
    EXPECT_EQ(v.plain(true, false, true), xip_localThresh_errUnbound);
    EXPECT_EQ(v.plain(true, true, false), xip_localThresh_errUnbound);
    EXPECT_EQ(xip_localThresh_integrateWindowsMasked(&v.s, nullptr, &v.su, &v.q, &v.c),
              xip_localThresh_errUnbound);
    EXPECT_EQ(xip_localThresh_integrateWindowsMasked(&v.s, &v.m, &v.su, &v.q, nullptr),
              xip_localThresh_errUnbound);
    EXPECT_TRUE(v.untouched());
}

// Which view is spoiled, and how, decides the status; the pixel-memory
// tests come before the null tests and the common-rectangle tests.
enum class Spoil { noPixels, noArea, elsewhere };
struct StatusCase {
    const char* name;
    int view;  // 0 source, 1 mask, 2 sum, 3 sqsum, 4 count
    Spoil spoil;
    int32_t plain;   // status of the unmasked entry (mask ignored)
    int32_t masked;
};

TEST(IntegrateEntries, StatusOfEachSpoiledView) {
    const StatusCase cases[] = {
        {"source without pixels", 0, Spoil::noPixels, xip_localThresh_errUnbound, xip_localThresh_errUnbound},
        {"mask without pixels", 1, Spoil::noPixels, 0, xip_localThresh_errUnbound},
        {"sum without pixels", 2, Spoil::noPixels, xip_localThresh_errUnbound, xip_localThresh_errUnbound},
        {"count without pixels", 4, Spoil::noPixels, 0, xip_localThresh_errUnbound},
        {"empty source", 0, Spoil::noArea, ximg_infoNullView, ximg_infoNullView},
        {"empty sqsum", 3, Spoil::noArea, ximg_infoNullView, ximg_infoNullView},
        {"empty mask", 1, Spoil::noArea, 0, ximg_infoNullView},
        {"sum elsewhere", 2, Spoil::elsewhere, ximg_infoNoCommonRect, ximg_infoNoCommonRect},
        {"mask elsewhere", 1, Spoil::elsewhere, 0, ximg_infoNoCommonRect},
        {"count elsewhere", 4, Spoil::elsewhere, 0, ximg_infoNoCommonRect},
    };
    for (const StatusCase& c : cases) {
        for (bool masked : {false, true}) {
            Views v;
            ximg_windowConst* views[] = {&v.s, &v.m, &v.su, &v.q, &v.c};
            ximg_windowConst& target = *views[c.view];
            switch (c.spoil) {
                case Spoil::noPixels: target.pixels = nullptr; break;
                case Spoil::noArea: target.width = 0; break;
                case Spoil::elsewhere: target.x += 100; break;
            }
            const int32_t status = masked ? v.masked() : v.plain();
            EXPECT_EQ(status, masked ? c.masked : c.plain) << c.name << (masked ? " masked" : "");
            if (status != 0) {
                EXPECT_TRUE(v.untouched()) << c.name;
            }
        }
    }
}

TEST(IntegrateEntries, NullTestsComeBeforeCommonRectangles) {
    // A sum elsewhere and an empty sqsum: the null test of sqsum decides.
    Views v;
    v.su.x += 100;
    v.q.height = 0;
    EXPECT_EQ(v.plain(), ximg_infoNullView);
    EXPECT_EQ(v.masked(), ximg_infoNullView);
}

// Views of different rectangles: only the common one is written, with its
// top-left corner as origin in every view.
TEST(IntegrateEntries, PartialOverlapWritesOnlyTheCommonRectangle) {
    lt_test::Rng rng(5);
    for (int round = 0; round < 100; ++round) {
        // Every rectangle covers columns and rows 2..5, and most reach beyond.
        auto randomRect = [&] {
            return ximg_rect{lt_test::uniformInt(rng, -2, 2), lt_test::uniformInt(rng, -2, 2),
                             lt_test::uniformInt(rng, 8, 14), lt_test::uniformInt(rng, 8, 14)};
        };
        const bool masked = round % 2 == 1;
        Plane<uint8_t> source(randomRect(), 1, round % 3 == 0);
        Plane<uint8_t> mask(randomRect(), 0, round % 5 == 0);
        Plane<uint32_t> sum(randomRect(), 2, false, 0xDEADBEEF);
        Plane<double> sqsum(randomRect(), 0, true, -1.0);
        Plane<uint32_t> count(randomRect(), 0, false, 0xCAFEF00D);
        lt_test::fill(source, lt_test::Content::uniform, rng);
        lt_test::fillMask(mask, 0.5, rng);

        auto common = [](ximg_rect a, ximg_rect b) {
            const int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
            const int32_t x1 = std::min(a.x + a.width, b.x + b.width);
            const int32_t y1 = std::min(a.y + a.height, b.y + b.height);
            return ximg_rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        };
        ximg_rect r = common(common(source.rect(), sum.rect()), sqsum.rect());
        if (masked) r = common(common(r, count.rect()), mask.rect());
        ASSERT_GT(r.width, 0);
        ASSERT_GT(r.height, 0);

        const ximg_windowConst s = source.constView(), m = mask.constView(),
                               su = sum.constView(), q = sqsum.constView(), c = count.constView();
        ASSERT_EQ(masked ? xip_localThresh_integrateWindowsMasked(&s, &m, &su, &q, &c)
                         : xip_localThresh_integrateWindows(&s, &su, &q),
                  0);

        // The reference integrates the common rectangle alone.
        Plane<uint8_t> cutSource({0, 0, r.width, r.height});
        Plane<uint8_t> cutMask({0, 0, r.width, r.height});
        for (int32_t y = 0; y < r.height; ++y) {
            for (int32_t x = 0; x < r.width; ++x) {
                cutSource.at(x, y) = source.at(r.x - source.rect().x + x, r.y - source.rect().y + y);
                if (masked) {
                    cutMask.at(x, y) = mask.at(r.x - mask.rect().x + x, r.y - mask.rect().y + y);
                }
            }
        }
        const lt_test::Integrals ref = lt_test::referenceIntegrals(cutSource, masked ? &cutMask : nullptr);
        auto inside = [&](ximg_rect plane, int32_t x, int32_t y) {
            const int32_t px = plane.x + x, py = plane.y + y;
            return px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height;
        };
        for (int32_t y = 0; y < sum.height(); ++y) {
            for (int32_t x = 0; x < sum.width(); ++x) {
                if (inside(sum.rect(), x, y)) {
                    ASSERT_EQ(sum.at(x, y), ref.sumAt(sum.rect().x + x - r.x, sum.rect().y + y - r.y));
                } else {
                    ASSERT_EQ(sum.at(x, y), 0xDEADBEEF);
                }
            }
        }
        for (int32_t y = 0; y < sqsum.height(); ++y) {
            for (int32_t x = 0; x < sqsum.width(); ++x) {
                if (inside(sqsum.rect(), x, y)) {
                    ASSERT_EQ(sqsum.at(x, y),
                              ref.sqsumAt(sqsum.rect().x + x - r.x, sqsum.rect().y + y - r.y));
                } else {
                    ASSERT_EQ(sqsum.at(x, y), -1.0);
                }
            }
        }
        for (int32_t y = 0; y < count.height(); ++y) {
            for (int32_t x = 0; x < count.width(); ++x) {
                if (masked && inside(count.rect(), x, y)) {
                    ASSERT_EQ(count.at(x, y),
                              ref.countAt(count.rect().x + x - r.x, count.rect().y + y - r.y));
                } else {
                    ASSERT_EQ(count.at(x, y), 0xCAFEF00D);
                }
            }
        }
    }
}

TEST(IntegrateEntries, CallersViewsAreNeverChanged) {
    Views v;
    v.su.x = -2;  // partial overlap: the entry cuts, but only its own copies
    const ximg_windowConst before[] = {v.s, v.m, v.su, v.q, v.c};
    ASSERT_EQ(v.masked(), 0);
    const ximg_windowConst after[] = {v.s, v.m, v.su, v.q, v.c};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(after[i].pixels, before[i].pixels);
        EXPECT_EQ(after[i].x, before[i].x);
        EXPECT_EQ(after[i].width, before[i].width);
    }
}

}  // namespace
