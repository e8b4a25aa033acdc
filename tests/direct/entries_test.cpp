// The direct entries: test order, the cut, the image-level preparation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "direct/direct_helpers.hpp"
#include "direct/reference.hpp"
#include "support/random_images.hpp"
#include "ximg.hpp"

namespace {

using lt_direct::Image;

// The views of one window-level call, each of which a case may spoil.
struct WindowCall {
    Image source{ximg_rect{0, 0, 6, 5}};
    Image mask{ximg_rect{0, 0, 6, 5}, 0, false, 255};
    Image destination{ximg_rect{0, 0, 6, 5}, 0, false, 99};
    ximg_windowConst sourceView = source.constView();
    ximg_windowConst maskView = mask.constView();
    ximg_window destinationView = destination.view();
    localThreshParams p = lt_direct::params(0, 3, 3, 0.2, 5);
    bool passSource = true, passMask = true, passParams = true, passDestination = true;

    WindowCall() {
        lt_test::Rng rng(5);
        lt_test::fill(source, lt_test::Content::uniform, rng);
    }

    int32_t run() {
        return xip_localThresh_binarizeWindow8(passSource ? &sourceView : nullptr,
                                               passMask ? &maskView : nullptr,
                                               passParams ? &p : nullptr,
                                               passDestination ? &destinationView : nullptr);
    }
    bool destinationUntouched() const {
        for (uint8_t b : destination.storage()) {
            if (b != 99) return false;
        }
        return true;
    }
};

struct PrecedenceCase {
    std::string name;
    std::function<void(WindowCall&)> spoil;
    int32_t expected;
};

class WindowEntryPrecedence : public testing::TestWithParam<PrecedenceCase> {};

TEST_P(WindowEntryPrecedence, FirstFailingTestDecidesAndNothingIsWritten) {
    WindowCall call;
    GetParam().spoil(call);
    EXPECT_EQ(call.run(), GetParam().expected);
    EXPECT_TRUE(call.destinationUntouched());
}

void badMode(WindowCall& c) { c.p.mode = 2; }

INSTANTIATE_TEST_SUITE_P(
    Table, WindowEntryPrecedence,
    testing::Values(
        PrecedenceCase{"no_source", [](WindowCall& c) { c.passSource = false; badMode(c); },
                       xip_localThresh_errUnbound},
        PrecedenceCase{"no_params", [](WindowCall& c) { c.passParams = false; },
                       xip_localThresh_errUnbound},
        PrecedenceCase{"no_destination", [](WindowCall& c) { c.passDestination = false; },
                       xip_localThresh_errUnbound},
        // The views are tested before the parameters.
        PrecedenceCase{"source_without_memory_bad_mode",
                       [](WindowCall& c) { c.sourceView.pixels = nullptr; badMode(c); },
                       xip_localThresh_errUnbound},
        PrecedenceCase{"destination_without_memory_bad_mode",
                       [](WindowCall& c) { c.destinationView.pixels = nullptr; badMode(c); },
                       xip_localThresh_errUnbound},
        // A given mask without pixel memory is refused, not taken for no mask.
        PrecedenceCase{"mask_without_memory_bad_mode",
                       [](WindowCall& c) { c.maskView.pixels = nullptr; badMode(c); },
                       xip_localThresh_errUnbound},
        PrecedenceCase{"bad_mode", badMode, xip_localThresh_errBadMode},
        PrecedenceCase{"even_window", [](WindowCall& c) { c.p.windowSize.width = 4; },
                       xip_localThresh_errEvenWidth},
        PrecedenceCase{"negative_min_offset", [](WindowCall& c) { c.p.minOffset = -1; },
                       xip_localThresh_errNegativeMinOffset},
        // The parameters come before the mask values.
        PrecedenceCase{"bad_mask_bad_mode",
                       [](WindowCall& c) { c.mask.at(2, 2) = 254; badMode(c); },
                       xip_localThresh_errBadMode},
        PrecedenceCase{"mask_254", [](WindowCall& c) { c.mask.at(2, 2) = 254; },
                       xip_localThresh_errBadMask},
        PrecedenceCase{"mask_1_last_pixel", [](WindowCall& c) { c.mask.at(5, 4) = 1; },
                       xip_localThresh_errBadMask},
        // The whole caller's mask is tested before the cut: a bad byte
        // outside the destination still refuses the call.
        PrecedenceCase{"bad_mask_outside_the_common_rectangle",
                       [](WindowCall& c) {
                           c.mask.at(5, 4) = 128;
                           ximg::check(ximg_window_wrap(&c.destinationView, ximg_pixelU8,
                                                        ximg_rect{0, 0, 3, 3}, 6,
                                                        c.destination.first()));
                       },
                       xip_localThresh_errBadMask},
        // A mask sharing no pixel with the destination: success, nothing written.
        PrecedenceCase{"mask_elsewhere",
                       [](WindowCall& c) {
                           ximg::check(ximg_windowConst_wrap(&c.maskView, ximg_pixelU8,
                                                             ximg_rect{40, 40, 6, 5}, 6,
                                                             c.mask.first()));
                       },
                       ximg_infoNoCommonRect},
        // A null mask view ends the call; it does not switch to unmasked work.
        PrecedenceCase{"null_mask_view", [](WindowCall& c) { c.maskView.width = 0; },
                       ximg_infoNullView},
        PrecedenceCase{"null_source_view", [](WindowCall& c) { c.sourceView.height = 0; },
                       ximg_infoNullView},
        PrecedenceCase{"destination_elsewhere",
                       [](WindowCall& c) {
                           ximg::check(ximg_window_wrap(&c.destinationView, ximg_pixelU8,
                                                        ximg_rect{-20, 0, 6, 5}, 6,
                                                        c.destination.first()));
                       },
                       ximg_infoNoCommonRect}),
    [](const testing::TestParamInfo<PrecedenceCase>& info) { return info.param.name; });

// The mask test reads many bytes per step: a bad byte is found at every
// column of rows wider and narrower than one step, whatever its value, and
// padding bytes beyond each row, bad as they are, are never taken for mask
// bytes (a clean mask in such a plane passes).
TEST(WindowEntry, BadMaskByteIsFoundAtEveryColumnAndPaddingIsIgnored) {
    for (const int32_t width : {1, 15, 16, 17, 31, 32, 33, 64, 100}) {
        for (const bool bottomUp : {false, true}) {
            const ximg_rect rect{0, 0, width, 3};
            Image source(rect);
            Image mask(rect, 5, bottomUp, 7);  // padding holds the bad value 7
            for (int32_t y = 0; y < 3; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    mask.at(x, y) = (x + y) % 3 == 0 ? 0 : 255;
                }
            }
            const localThreshParams p = lt_direct::params(0, 3, 3, 0.2, 0);
            EXPECT_EQ(lt_direct::binarize(source, &mask, p).status, 0) << "width " << width;
            for (int32_t x = 0; x < width; ++x) {
                for (const uint8_t bad : {uint8_t(1), uint8_t(127), uint8_t(128), uint8_t(254)}) {
                    const uint8_t kept = mask.at(x, 1);
                    mask.at(x, 1) = bad;
                    const lt_direct::Binarized out = lt_direct::binarize(source, &mask, p, 99);
                    EXPECT_EQ(out.status, xip_localThresh_errBadMask)
                        << "width " << width << ", column " << x << ", value " << int(bad);
                    EXPECT_EQ(out.pixels, std::vector<uint8_t>(std::size_t(width) * 3, 99));
                    mask.at(x, 1) = kept;
                }
            }
        }
    }
}

TEST(WindowEntry, NullMaskPointerMeansNoMask) {
    WindowCall call;
    call.passMask = false;
    call.mask.at(0, 0) = 17;  // would be refused if it were looked at
    ASSERT_EQ(call.run(), 0);
    EXPECT_EQ(lt_direct::pixelsOf(call.destination),
              lt_direct::directReference(call.source, nullptr, call.p));
}

// Source columns 0..99 and rows 0..79, destination columns 60..159 and rows
// 40..119: only the shared 40 x 40 pixels are written, and neighbourhoods
// are clipped at the shared part's edges.
TEST(WindowEntry, WritesOnlyTheCommonRectangleClippedAtItsEdges) {
    Image source(ximg_rect{0, 0, 100, 80}, 3);
    lt_test::Rng rng(11);
    lt_test::fill(source, lt_test::Content::document, rng);
    Image destination(ximg_rect{60, 40, 100, 80}, 0, true, 99);
    for (bool masked : {false, true}) {
        Image mask(ximg_rect{0, 0, 100, 80}, 1);
        lt_test::fillMask(mask, 0.7, rng);
        const ximg_windowConst sourceView = source.constView();
        const ximg_windowConst maskView = mask.constView();
        ximg_window destinationView = destination.view();
        const localThreshParams p = lt_direct::params(1, 15, 9, 0.3, 0, 250, 5, 66);
        ASSERT_EQ(xip_localThresh_binarizeWindow8(&sourceView, masked ? &maskView : nullptr, &p,
                                                  &destinationView),
                  0);
        Image sharedSource(ximg_rect{0, 0, 40, 40});
        Image sharedMask(ximg_rect{0, 0, 40, 40});
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                sharedSource.at(x, y) = source.at(60 + x, 40 + y);
                sharedMask.at(x, y) = mask.at(60 + x, 40 + y);
            }
        }
        const auto expected = lt_direct::directReference(sharedSource, masked ? &sharedMask : nullptr, p);
        for (int32_t y = 0; y < 80; ++y) {
            for (int32_t x = 0; x < 100; ++x) {
                const uint8_t got = destination.at(x, y);
                if (x < 40 && y < 40) {
                    ASSERT_EQ(got, expected[std::size_t(y) * 40 + x]) << x << "," << y;
                } else {
                    ASSERT_EQ(got, 99) << x << "," << y;
                }
            }
        }
    }
}

// ---- Image level ----------------------------------------------------------------

ximg_xforms someXforms() {
    ximg_xforms x{{2.0, 0.5, -3.0, 0.25, 4.0, 7.5}, "mm"};
    return x;
}

bool sameXforms(const ximg_xforms& a, const ximg_xforms& b) {
    return std::memcmp(a.m, b.m, sizeof a.m) == 0 && std::strcmp(a.unit, b.unit) == 0;
}

ximg::Image filledImage(ximg_rect rect, uint8_t value, uint64_t seed = 0) {
    ximg::Image image = ximg::Image::bound(ximg_pixelU8, rect);
    const ximg_window v = image.view();
    lt_test::Rng rng(seed);
    for (int32_t y = 0; y < v.height; ++y) {
        for (int32_t x = 0; x < v.width; ++x) {
            ximg::at<uint8_t>(v, x, y) =
                seed != 0 ? uint8_t(lt_test::uniformInt(rng, 0, 1) * 255) : value;
        }
    }
    return image;
}

// The image's pixels as a test plane at the plane origin.
Image planeOf(const ximg::Image& image) {
    const ximg_windowConst v = image.constView();
    Image plane(ximg_rect{0, 0, v.width, v.height});
    for (int32_t y = 0; y < v.height; ++y) {
        for (int32_t x = 0; x < v.width; ++x) {
            plane.at(x, y) = ximg::at<uint8_t>(v, x, y);
        }
    }
    return plane;
}

struct ImageCall {
    ximg::Image source;
    ximg::Image destination = ximg::Image::unbound(ximg_pixelU8);
    localThreshParams p = lt_direct::params(0, 5, 5, 0.2, 4, 200, 20, 9);

    ImageCall() : source(ximg::Image::bound(ximg_pixelU8, ximg_rect{3, -2, 30, 20})) {
        const ximg_window v = source.view();
        lt_test::Rng rng(3);
        for (int32_t y = 0; y < v.height; ++y)
            for (int32_t x = 0; x < v.width; ++x)
                ximg::at<uint8_t>(v, x, y) = uint8_t(lt_test::uniformInt(rng, 0, 255));
        source.setXforms(someXforms());
    }
    int32_t run(const ximg::Image* mask) {
        return xip_localThresh_binarizeImage8(source.get(), mask ? mask->get() : nullptr, &p,
                                              destination.get());
    }
};

TEST(ImageEntry, AllocatesOverSourceAndMaskAndWritesEveryPixel) {
    ImageCall call;
    const ximg::Image mask = filledImage(ximg_rect{10, 0, 40, 10}, 0, 21);
    ASSERT_EQ(call.run(&mask), 0);
    const ximg_rect r = call.destination.rect();
    EXPECT_EQ((std::array{r.x, r.y, r.width, r.height}), (std::array{10, 0, 23, 10}));
    EXPECT_TRUE(sameXforms(call.destination.xforms(), someXforms()));

    // Equal to the reference on the shared part of source and mask.
    Image source(ximg_rect{0, 0, 23, 10}), maskPlane(ximg_rect{0, 0, 23, 10});
    const Image wholeSource = planeOf(call.source), wholeMask = planeOf(mask);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 23; ++x) {
            source.at(x, y) = wholeSource.at(x + 7, y + 2);
            maskPlane.at(x, y) = wholeMask.at(x, y);
        }
    EXPECT_EQ(lt_direct::pixelsOf(planeOf(call.destination)),
              lt_direct::directReference(source, &maskPlane, call.p));
}

TEST(ImageEntry, UnboundOrAbsentMaskMeansNoMask) {
    ImageCall withUnbound, withNone;
    const ximg::Image unboundMask = ximg::Image::unbound(ximg_pixelU8);
    ASSERT_EQ(withUnbound.run(&unboundMask), 0);
    ASSERT_EQ(withNone.run(nullptr), 0);
    const Image expected = planeOf(withNone.destination);
    EXPECT_EQ(lt_direct::pixelsOf(planeOf(withUnbound.destination)), lt_direct::pixelsOf(expected));
    EXPECT_EQ(lt_direct::pixelsOf(expected),
              lt_direct::directReference(planeOf(withNone.source), nullptr, withNone.p));
}

TEST(ImageEntry, AllocatesAndCopiesTransformsBeforeTheParametersAreTested) {
    ImageCall call;
    call.p.windowSize.height = 6;
    EXPECT_EQ(call.run(nullptr), xip_localThresh_errEvenHeight);
    EXPECT_TRUE(call.destination.isBound());
    EXPECT_TRUE(sameXforms(call.destination.xforms(), someXforms()));
}

TEST(ImageEntry, BadMaskValueIsRefusedAfterTheDestinationIsAllocated) {
    ImageCall call;
    ximg::Image mask = filledImage(ximg_rect{3, -2, 30, 20}, 255);
    ximg::at<uint8_t>(mask.view(), 29, 19) = 128;
    EXPECT_EQ(call.run(&mask), xip_localThresh_errBadMask);
    EXPECT_TRUE(call.destination.isBound());
    for (uint8_t b : lt_direct::pixelsOf(planeOf(call.destination))) {
        ASSERT_EQ(b, 0);  // allocated zero-filled, never written
    }
}

TEST(ImageEntry, UnboundSourceIsRefusedBeforeTheDestinationIsLookedAt) {
    ImageCall call;
    const ximg::Image unbound = ximg::Image::unbound(ximg_pixelU8);
    EXPECT_EQ(xip_localThresh_binarizeImage8(unbound.get(), nullptr, &call.p, call.destination.get()),
              xip_localThresh_errUnbound);
    EXPECT_FALSE(call.destination.isBound());
}

TEST(ImageEntry, AbsentRequiredArgumentsAreRefused) {
    ImageCall call;
    EXPECT_EQ(xip_localThresh_binarizeImage8(nullptr, nullptr, &call.p, call.destination.get()),
              xip_localThresh_errUnbound);
    EXPECT_EQ(xip_localThresh_binarizeImage8(call.source.get(), nullptr, nullptr,
                                             call.destination.get()),
              xip_localThresh_errUnbound);
    EXPECT_EQ(xip_localThresh_binarizeImage8(call.source.get(), nullptr, &call.p, nullptr),
              xip_localThresh_errUnbound);
    EXPECT_FALSE(call.destination.isBound());
}

// A bound destination that shares pixels with the source but none with the
// mask: it receives the transforms, then the window entry finds no common
// pixel and nothing is written.
TEST(ImageEntry, BoundDestinationBesideTheMaskGetsTransformsOnly) {
    ImageCall call;
    call.destination = filledImage(ximg_rect{3, -2, 5, 5}, 42);
    const ximg::Image mask = filledImage(ximg_rect{20, 10, 10, 5}, 255);
    EXPECT_EQ(call.run(&mask), ximg_infoNoCommonRect);
    EXPECT_TRUE(sameXforms(call.destination.xforms(), someXforms()));
    for (uint8_t b : lt_direct::pixelsOf(planeOf(call.destination))) {
        ASSERT_EQ(b, 42);
    }
}

}  // namespace
