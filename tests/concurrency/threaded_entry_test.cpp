// The options entry on several threads within one page, under
// ThreadSanitizer in the test command: strips of one destination written by
// different threads, masked and not, on every target, give the bytes of one
// thread.
#include <gtest/gtest.h>

#include <vector>

#include "localthresh.h"
#include "support/forced_target.hpp"
#include "support/planes.hpp"
#include "support/random_images.hpp"

namespace {

using lt_test::Plane;

std::vector<uint8_t> binarize(const Plane<uint8_t>& source, const Plane<uint8_t>* mask, localthresh_options o) {
    Plane<uint8_t> destination(source.rect(), 1, false, 0x5A);
    const ximg_windowConst s = source.constView();
    const ximg_windowConst m = mask != nullptr ? mask->constView() : ximg_windowConst{};
    ximg_window d = destination.view();
    EXPECT_EQ(localthresh_binarizeWindow(&s, mask != nullptr ? &m : nullptr, &o, &d), 0);
    return destination.storage();
}

TEST(ThreadedEntry, StripsOnSeveralThreadsGiveTheBytesOfOne) {
    lt_test::Rng rng(12);
    Plane<uint8_t> source(ximg_rect{0, 0, 203, 190}), mask(ximg_rect{0, 0, 203, 190});
    lt_test::fill(source, lt_test::Content::document, rng);
    lt_test::fillMask(mask, 0.8, rng);
    for (const lt_test::Target target : lt_test::availableTargets()) {
        lt_test::ForcedTarget forced(target);
        for (const uint32_t method : {localthresh_methodNiblack, localthresh_methodSauvola}) {
            for (const bool masked : {false, true}) {
                localthresh_options o;
                ASSERT_EQ(localthresh_options_init(&o, method), 0);
                o.windowSize = {15, 9};
                const std::vector<uint8_t> one = binarize(source, masked ? &mask : nullptr, o);
                for (const int32_t threads : {3, 8, 0}) {
                    o.threads = threads;
                    EXPECT_EQ(binarize(source, masked ? &mask : nullptr, o), one)
                        << lt_test::targetName(target) << ", " << threads << " threads";
                }
            }
        }
    }
}

}  // namespace
