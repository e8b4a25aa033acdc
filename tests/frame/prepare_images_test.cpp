// The preparation of the image-level binarization entries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/prepare_images.hpp"
#include "xfault.h"
#include "ximg.hpp"

namespace {

using ximg::Image;

bool sameRect(ximg_rect a, ximg_rect b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

ximg_xforms marked(double offset) {
    ximg_xforms x{};
    x.m[0] = 2.0;
    x.m[2] = offset;
    x.m[4] = 2.0;
    std::strcpy(x.unit, "mm");
    return x;
}

struct Images {
    Image source = Image::bound(ximg_pixelU8, {0, 0, 10, 8});
    Image sum = Image::bound(ximg_pixelU32, {0, 0, 10, 8});
    Image sqsum = Image::bound(ximg_pixelF64, {0, 0, 10, 8});
    Image mask = Image::bound(ximg_pixelU8, {0, 0, 10, 8});
    Image destination = Image::unbound(ximg_pixelU8);
    localThreshImageViews views{};

    Images() { source.setXforms(marked(5.0)); }

    localThreshOutcome run(bool withMask) {
        const ximg_imageConst* inputs[] = {sum.get(), sqsum.get()};
        return localThresh_prepareImages(source.get(), inputs, withMask ? mask.get() : nullptr,
                                         destination.get(), &views);
    }
};

TEST(PrepareImages, UnboundDestinationCoversTheRectangleOfAllInputsAndTheMask) {
    Images t;
    t.sum = Image::bound(ximg_pixelU32, {2, -1, 10, 8});
    t.mask = Image::bound(ximg_pixelU8, {-3, 3, 20, 20});
    const localThreshOutcome o = t.run(true);
    ASSERT_TRUE(o.ready);
    EXPECT_TRUE(sameRect(t.destination.rect(), {2, 3, 8, 4}));
    EXPECT_EQ(t.destination.xforms().m[2], 5.0);
    // Whole-image views are handed on; the window-level entry cuts them.
    EXPECT_EQ(t.views.source.width, 10);
    EXPECT_EQ(t.views.inputs[0].x, 2);
    EXPECT_EQ(t.views.mask.width, 20);
    EXPECT_EQ(t.views.destination.width, 8);
}

TEST(PrepareImages, BoundDestinationKeepsItsPlaceAndReceivesTheTransforms) {
    Images t;
    t.destination = Image::bound(ximg_pixelU8, {8, 6, 30, 30});
    ASSERT_TRUE(t.run(false).ready);
    EXPECT_TRUE(sameRect(t.destination.rect(), {8, 6, 30, 30}));
    EXPECT_EQ(t.destination.xforms().m[2], 5.0);
}

TEST(PrepareImages, DestinationApartFromTheInputsEndsEmptyAndCopiesNothing) {
    Images t;
    t.destination = Image::bound(ximg_pixelU8, {40, 0, 3, 3});
    const localThreshOutcome o = t.run(false);
    EXPECT_FALSE(o.ready);
    EXPECT_EQ(o.status, ximg_infoNoCommonRect);
    EXPECT_EQ(t.destination.xforms().m[2], 0.0);
}

TEST(PrepareImages, TheMaskDoesNotTakePartInTheDestinationTest) {
    // The destination shares pixels with the source but none with the mask:
    // the preparation is ready (the window-level cut then finds no pixel).
    Images t;
    t.mask = Image::bound(ximg_pixelU8, {0, 0, 3, 3});
    t.destination = Image::bound(ximg_pixelU8, {6, 5, 4, 3});
    ASSERT_TRUE(t.run(true).ready);
    EXPECT_EQ(t.destination.xforms().m[2], 5.0);
}

TEST(PrepareImages, InputsWithoutCommonPixelsAllocateNothing) {
    for (int which = 0; which < 3; ++which) {
        Images t;
        const ximg_rect apart{50, 50, 2, 2};
        if (which == 0) t.sum = Image::bound(ximg_pixelU32, apart);
        if (which == 1) t.sqsum = Image::bound(ximg_pixelF64, apart);
        if (which == 2) t.mask = Image::bound(ximg_pixelU8, apart);
        const localThreshOutcome o = t.run(true);
        EXPECT_FALSE(o.ready) << which;
        EXPECT_EQ(o.status, ximg_infoNoCommonRect) << which;
        EXPECT_FALSE(t.destination.isBound()) << which;
    }
}

TEST(PrepareImages, EveryLayerFailureIsReturnedAndAnAllocatedDestinationKept) {
    uint32_t nth = 1;
    bool sawAllocatedThenFailed = false;
    for (;; ++nth) {
        const int64_t buffersBefore = ximg_liveBuffers();
        {
            Images t;
            xfault_arm(xfault_opAny, nth, ximg_errNoMemory);
            const localThreshOutcome o = t.run(true);
            const bool fired = xfault_fired();
            xfault_disarm();
            if (!fired) {
                EXPECT_TRUE(o.ready);
                break;
            }
            EXPECT_FALSE(o.ready) << nth;
            EXPECT_EQ(o.status, ximg_errNoMemory) << nth;
            sawAllocatedThenFailed |= t.destination.isBound();
        }
        EXPECT_EQ(ximg_liveBuffers(), buffersBefore) << nth;
    }
    EXPECT_TRUE(sawAllocatedThenFailed) << "a failure after the allocation keeps the destination";
}

}  // namespace
