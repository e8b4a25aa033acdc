// Scratch failures, the full fault sweep of both entries, and the limits of
// the exact arithmetic: neighbourhoods too large for 32-bit window sums and
// included counts beyond 32,768.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "direct/direct_helpers.hpp"
#include "direct/direct_kernels.hpp"
#include "direct/reference.hpp"
#include "support/random_images.hpp"
#include "xfault.h"
#include "ximg.hpp"
#include "xsys.h"

namespace {

using lt_direct::Image;

constexpr int32_t injected = ximg_errNoMemory;

struct SmallCall {
    Image source{ximg_rect{0, 0, 9, 7}, 2};
    Image mask{ximg_rect{0, 0, 9, 7}};
    Image destination{ximg_rect{0, 0, 9, 7}, 1, false, 99};
    localThreshParams p = lt_direct::params(0, 5, 3, 0.2, 3);

    SmallCall() {
        lt_test::Rng rng(8);
        lt_test::fill(source, lt_test::Content::uniform, rng);
        lt_test::fillMask(mask, 0.6, rng);
    }
    int32_t run(bool masked) {
        const ximg_windowConst s = source.constView(), m = mask.constView();
        ximg_window d = destination.view();
        return xip_localThresh_binarizeWindow8(&s, masked ? &m : nullptr, &p, &d);
    }
    bool untouched() const {
        for (uint8_t b : destination.storage())
            if (b != 99) return false;
        return true;
    }
};

struct AllocationFailure {
    bool masked;
    uint32_t block;
};

class ScratchFailure : public testing::TestWithParam<AllocationFailure> {};

TEST_P(ScratchFailure, ReturnsItsStatusWritesNothingAndReleasesEveryBlock) {
    SmallCall call;
    const int64_t liveBefore = xsys_memory_liveBlocks();
    xfault_arm(xfault_opMemoryAlloc, GetParam().block, injected);
    const int32_t status = call.run(GetParam().masked);
    const bool fired = xfault_fired();
    xfault_disarm();
    EXPECT_TRUE(fired);
    EXPECT_EQ(status, injected);
    EXPECT_TRUE(call.untouched());
    EXPECT_EQ(xsys_memory_liveBlocks(), liveBefore);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ScratchFailure,
                         testing::Values(AllocationFailure{false, 1}, AllocationFailure{false, 2},
                                         AllocationFailure{false, 3}, AllocationFailure{true, 1},
                                         AllocationFailure{true, 3}, AllocationFailure{true, 4}),
                         [](const testing::TestParamInfo<AllocationFailure>& info) {
                             return std::string(info.param.masked ? "masked" : "unmasked") +
                                    "_block_" + std::to_string(info.param.block);
                         });

TEST(ScratchUse, AllocatesThreeBlocksOrFourWithAMaskAndKeepsNone) {
    for (bool masked : {false, true}) {
        SmallCall call;
        const int64_t liveBefore = xsys_memory_liveBlocks();
        xfault_disarm();
        ASSERT_EQ(call.run(masked), 0);
        EXPECT_EQ(xfault_calls(xfault_opMemoryAlloc), masked ? 4u : 3u);
        EXPECT_EQ(xfault_calls(xfault_opMemoryFree), masked ? 4u : 3u);
        EXPECT_EQ(xsys_memory_liveBlocks(), liveBefore);
    }
}

// Every layer call of an entry, made to fail in turn: the failure comes back
// unchanged, with nothing written and no block or buffer left behind. Call
// is set up afresh for every run before the switch is armed, so that only the
// entry's own layer calls are counted. Failed releases are left out: by the
// layer's contract a release that fails keeps its block, which the leak
// checker would then rightly report. The releases are the last calls of every
// complete run, so the calls before them are exactly the others.
template <class Call>
void sweep(const char* what, bool masked) {
    xfault_disarm();
    {
        Call call;
        xfault_disarm();
        ASSERT_EQ(call.run(masked), 0) << what;
    }
    // Counted over the run above only: the destructor made no layer call.
    const uint32_t calls = xfault_calls(xfault_opAny);
    const uint32_t releases = xfault_calls(xfault_opMemoryFree);
    ASSERT_GT(calls, releases) << what;
    for (uint32_t nth = 1; nth <= calls - releases + 1; ++nth) {
        const bool beyond = nth > calls - releases;
        const int64_t blocks = xsys_memory_liveBlocks();
        const int64_t buffers = ximg_liveBuffers();
        {
            Call call;
            xfault_arm(xfault_opAny, beyond ? calls + 1 : nth, injected);
            const int32_t status = call.run(masked);
            const bool fired = xfault_fired();
            xfault_disarm();
            if (beyond) {
                EXPECT_FALSE(fired) << what;
                EXPECT_EQ(status, 0) << what;
                continue;
            }
            ASSERT_TRUE(fired) << what << " call " << nth;
            EXPECT_EQ(status, injected) << what << " call " << nth;
            EXPECT_TRUE(call.intact()) << what << " call " << nth;
            EXPECT_EQ(xsys_memory_liveBlocks(), blocks) << what << " call " << nth;
        }
        EXPECT_EQ(ximg_liveBuffers(), buffers) << what << " call " << nth;
    }
}

struct WindowSweepCall : SmallCall {
    bool intact() const { return untouched(); }
};

// The image entry on an all-black source, mode 1: every written pixel would
// be highValue, so a destination allocated before a failure (it stays
// allocated, zero-filled) must still hold only zeros.
struct ImageSweepCall {
    ximg::Image source = ximg::Image::bound(ximg_pixelU8, ximg_rect{0, 0, 12, 8});
    ximg::Image mask = ximg::Image::bound(ximg_pixelU8, ximg_rect{2, 1, 12, 8});
    ximg::Image destination = ximg::Image::unbound(ximg_pixelU8);
    localThreshParams p = lt_direct::params(1, 3, 5, 0.4, 0, 255, 0, 0);

    int32_t run(bool masked) {
        return xip_localThresh_binarizeImage8(source.get(), masked ? mask.get() : nullptr, &p,
                                              destination.get());
    }
    bool intact() const {
        if (!destination.isBound()) return true;
        const ximg_windowConst v = destination.constView();
        for (int32_t y = 0; y < v.height; ++y)
            for (int32_t x = 0; x < v.width; ++x)
                if (ximg::at<uint8_t>(v, x, y) != 0) return false;
        return true;
    }
};

TEST(FaultSweep, WindowEntry) {
    sweep<WindowSweepCall>("window", false);
    sweep<WindowSweepCall>("masked window", true);
}

TEST(FaultSweep, ImageEntry) {
    sweep<ImageSweepCall>("image", false);
    sweep<ImageSweepCall>("masked image", true);
}

// ---- Neighbourhoods beyond 32-bit window sums --------------------------------------
//
// A flat view of 255 under a window larger than the view: every
// neighbourhood is flat, so with minOffset 0 every pixel sits on its
// threshold and is high. Kept in 32 bits, a window sum of more than
// 8,421,504 such pixels wraps, V turns positive and the pixel goes low; a
// column taller than 16,843,009 rows also wraps its 32-bit column sum.

struct LargeView {
    const char* name;
    int32_t width, height;
};

class BeyondThirtyTwoBits : public testing::TestWithParam<LargeView> {};

TEST_P(BeyondThirtyTwoBits, FlatViewStaysHighThroughout) {
    const LargeView v = GetParam();
    const ximg_rect rect{0, 0, v.width, v.height};
    Image source(rect, 0, false, 255);
    Image mask(rect, 0, false, 255);
    // Odd, larger than the view, and a valid record: 1 x (2^31 - 1).
    const int32_t huge = std::numeric_limits<int32_t>::max();
    const int32_t windowWidth = v.width > 1 ? huge : 1;
    const int32_t windowHeight = v.height > 1 ? huge : 1;
    for (uint32_t mode : {0u, 1u}) {
        for (bool masked : {false, true}) {
            Image destination(rect, 0, false, 7);
            const ximg_windowConst s = source.constView(), m = mask.constView();
            ximg_window d = destination.view();
            const localThreshParams p = lt_direct::params(mode, windowWidth, windowHeight, 0.2, 0, 255, 0, 9);
            ASSERT_EQ(xip_localThresh_binarizeWindow8(&s, masked ? &m : nullptr, &p, &d), 0);
            std::size_t notHigh = 0;
            for (uint8_t b : destination.storage()) notHigh += b != 255;
            EXPECT_EQ(notHigh, 0u) << v.name << " mode " << mode << (masked ? " masked" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Views, BeyondThirtyTwoBits,
                         testing::Values(LargeView{"one_row_9000001", 9000001, 1},
                                         LargeView{"one_column_16843011", 1, 16843011}),
                         [](const testing::TestParamInfo<LargeView>& info) {
                             return info.param.name;
                         });

// ---- The included-pixel count ------------------------------------------------------

TEST(IncludedCount, IsTheExactQuotientOfTheMaskByteSum) {
    for (uint64_t pixels : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(32767), uint64_t(32768),
                            uint64_t(32769), uint64_t(98305), uint64_t(16843011),
                            uint64_t(1) << 31, uint64_t(1) << 40}) {
        EXPECT_EQ(localThresh_includedCount(255 * pixels), int64_t(pixels)) << pixels;
    }
}

// A flat 183 x 183 view, fully included, with a 183 x 183 window: the centre
// neighbourhood holds 33,489 pixels. Counted one short, its d = m p - S
// would be -p and the pixel low; counted exactly it is flat and high, as in
// the unmasked kernel.
TEST(IncludedCount, LargeFullyIncludedWindowMatchesTheUnmaskedOutput) {
    const ximg_rect rect{0, 0, 183, 183};
    Image source(rect, 0, false, 100);
    Image mask(rect, 0, false, 255);
    const localThreshParams p = lt_direct::params(0, 183, 183, 0.2, 0);
    const auto masked = lt_direct::binarize(source, &mask, p);
    const auto unmasked = lt_direct::binarize(source, nullptr, p);
    ASSERT_EQ(masked.status, 0);
    EXPECT_EQ(masked.pixels[91 * 183 + 91], 255);
    EXPECT_EQ(masked.pixels, unmasked.pixels);
    EXPECT_EQ(masked.pixels, std::vector<uint8_t>(183 * 183, 255));
}

}  // namespace
