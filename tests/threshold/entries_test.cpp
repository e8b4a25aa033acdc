// The entries' status orders, absent arguments, empty outcomes and partial
// overlaps at window level.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/random_images.hpp"
#include "threshold/case_support.hpp"
#include "threshold/integral_planes.hpp"
#include "threshold/reference.hpp"
#include "xfault.h"

namespace lt_threshold_test {
namespace {

using lt_test::Plane;

// Six good views of a 6 x 5 source with its masked integral images.
struct Views {
    ximg_windowConst source, mask, sum, sqsum, count;
    ximg_window destination;
    localThreshParams params;
};

struct Fixture {
    const ximg_rect rect{0, 0, 6, 5};
    Plane<uint8_t> source{rect, 1};
    Plane<uint8_t> mask{rect};
    IntegralPlanes integrals;
    Plane<uint8_t> destination{rect, 2, true, untouched};

    Fixture() : integrals(makeIntegrals()) {}

    IntegralPlanes makeIntegrals() {
        lt_test::Rng rng(3);
        lt_test::fill(source, lt_test::Content::uniform, rng);
        lt_test::fillMask(mask, 0.7, rng);
        return integratePlanes(source, &mask, rect);
    }

    Views views() {
        return Views{source.constView(),          mask.constView(),
                     integrals.sum.constView(),   integrals.sqsum.constView(),
                     integrals.count.constView(), destination.view(),
                     makeParams(0, 3, 3, 0.2, 10)};
    }
};

int32_t callUnmasked(Views& v) {
    return xip_localThresh_binarizeWindow(&v.source, &v.sum, &v.sqsum, &v.params, &v.destination);
}

int32_t callMasked(Views& v) {
    return xip_localThresh_binarizeWindowMasked(&v.source, &v.mask, &v.sum, &v.sqsum, &v.count,
                                                &v.params, &v.destination);
}

struct StatusCase {
    const char* name;
    std::function<void(Views&)> change;
    int32_t expected;
};

void runStatusTable(const std::vector<StatusCase>& table, int32_t (*call)(Views&)) {
    for (const StatusCase& c : table) {
        SCOPED_TRACE(c.name);
        Fixture f;
        Views v = f.views();
        c.change(v);
        const std::vector<uint8_t> before = f.destination.storage();
        EXPECT_EQ(call(v), c.expected);
        if (c.expected != 0) {
            EXPECT_EQ(f.destination.storage(), before);
        }
    }
}

TEST(StatusOrder, BinarizeWindowTestsTheRecordBeforeTheViews) {
    runStatusTable(
        {
            {"all good", [](Views&) {}, 0},
            {"mode 2 and an unbound source", [](Views& v) { v.params.mode = 2; v.source.pixels = nullptr; },
             xip_localThresh_errBadMode},
            {"even width and an unbound destination",
             [](Views& v) { v.params.windowSize.width = 4; v.destination.pixels = nullptr; },
             xip_localThresh_errEvenWidth},
            {"negative minOffset", [](Views& v) { v.params.minOffset = -1; },
             xip_localThresh_errNegativeMinOffset},
            {"unbound sum", [](Views& v) { v.sum.pixels = nullptr; }, xip_localThresh_errUnbound},
            {"unbound square sum", [](Views& v) { v.sqsum.pixels = nullptr; }, xip_localThresh_errUnbound},
            {"unbound destination", [](Views& v) { v.destination.pixels = nullptr; },
             xip_localThresh_errUnbound},
            {"null source view", [](Views& v) { v.source.width = 0; }, ximg_infoNullView},
            {"null destination view", [](Views& v) { v.destination.height = 0; }, ximg_infoNullView},
            {"destination apart from the source", [](Views& v) { v.destination.x = 50; },
             ximg_infoNoCommonRect},
            {"sum apart from the source", [](Views& v) { v.sum.y = -50; }, ximg_infoNoCommonRect},
        },
        callUnmasked);
}

TEST(StatusOrder, BinarizeWindowMaskedTestsTheViewsBeforeTheRecord) {
    runStatusTable(
        {
            {"all good", [](Views&) {}, 0},
            {"unbound mask and an even width",
             [](Views& v) { v.mask.pixels = nullptr; v.params.windowSize.width = 4; },
             xip_localThresh_errUnbound},
            {"unbound count and mode 2", [](Views& v) { v.count.pixels = nullptr; v.params.mode = 2; },
             xip_localThresh_errUnbound},
            {"even height", [](Views& v) { v.params.windowSize.height = 2; }, xip_localThresh_errEvenHeight},
            {"1 x 1 window", [](Views& v) { v.params.windowSize = {1, 1}; }, xip_localThresh_errBadSize},
            {"null mask view", [](Views& v) { v.mask.width = 0; }, ximg_infoNullView},
            {"null count view", [](Views& v) { v.count.height = 0; }, ximg_infoNullView},
            {"mask apart from the destination", [](Views& v) { v.mask.x = 40; }, ximg_infoNoCommonRect},
            {"count apart from the source", [](Views& v) { v.count.x = -40; }, ximg_infoNoCommonRect},
        },
        callMasked);
}

// Every absent required argument is refused before any layer call.
TEST(AbsentArguments, RefusedBeforeAnyWork) {
    Fixture f;
    Views v = f.views();
    const ximg_windowConst* s = &v.source;
    const localThreshParams* p = &v.params;
    ximg_window* d = &v.destination;
    const std::vector<uint8_t> before = f.destination.storage();
    for (int absent = 0; absent < 7; ++absent) {
        SCOPED_TRACE(absent);
        const auto given = [&](int i, auto* ptr) { return i == absent ? nullptr : ptr; };
        xfault_disarm();
        if (absent < 5) {
            const ximg_windowConst* views[] = {s, &v.sum, &v.sqsum};
            EXPECT_EQ(xip_localThresh_binarizeWindow(given(0, views[0]), given(1, views[1]),
                                                     given(2, views[2]), given(3, p), given(4, d)),
                      xip_localThresh_errUnbound);
        }
        EXPECT_EQ(xip_localThresh_binarizeWindowMasked(given(0, s), given(1, &v.mask), given(2, &v.sum),
                                                       given(3, &v.sqsum), given(4, &v.count),
                                                       given(5, p), given(6, d)),
                  xip_localThresh_errUnbound);
        EXPECT_EQ(xfault_calls(xfault_opAny), 0u);
    }
    EXPECT_EQ(f.destination.storage(), before);
}

// Only the rectangle all views share is written; the kernels see views of
// its size, so neighbourhoods are clipped at its edges.
TEST(PartialOverlap, OnlyTheCommonRectangleIsWritten) {
    const ximg_rect sourceRect{0, 0, 100, 80};
    lt_test::Rng rng(11);
    Plane<uint8_t> source(sourceRect);
    lt_test::fill(source, lt_test::Content::uniform, rng);
    const IntegralPlanes integrals = integratePlanes(source, nullptr, sourceRect);
    const ximg_rect destinationRect{60, 40, 100, 80};
    Plane<uint8_t> destination(destinationRect, 3, false, untouched);
    const Plane<uint8_t> before = destination;
    const localThreshParams params = makeParams(1, 15, 15, 0.2, 10);
    const ximg_windowConst src = source.constView();
    const ximg_windowConst sum = integrals.sum.constView(), sq = integrals.sqsum.constView();
    ximg_window dst = destination.view();
    ASSERT_EQ(xip_localThresh_binarizeWindow(&src, &sum, &sq, &params, &dst), 0);
    const ximg_rect cut{60, 40, 40, 40};
    EXPECT_EQ(destination.storage(),
              expectedStorage(before, cut, referenceBinarize(source, nullptr, cut, params).output));
    int64_t written = 0;
    for (std::size_t i = 0; i < before.storage().size(); ++i) {
        written += destination.storage()[i] != before.storage()[i];
    }
    EXPECT_LE(written, 1600);
}

}  // namespace
}  // namespace lt_threshold_test
