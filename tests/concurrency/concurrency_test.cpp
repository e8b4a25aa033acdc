// Calls on different destinations are independent: many threads run every
// entry at once, sharing the sources, masks, integral images and parameter
// records, each writing only its own destinations, each forcing one of the
// kernel targets this machine runs. Every output must equal the output of a
// single-threaded run. Run also under ThreadSanitizer, which sees any shared
// write the comparison would miss.
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "support/forced_target.hpp"
#include "localthresh.h"
#include "support/planes.hpp"
#include "support/random_images.hpp"

namespace {

using lt_test::Plane;

constexpr ximg_rect area{-5, 3, 67, 41};

// Everything the threads share; written once before they start.
struct Shared {
    Plane<uint8_t> source{area, 3, true};
    Plane<uint8_t> mask{area, 1};
    Plane<uint32_t> sum{area, 2};
    Plane<double> sqsum{area, 0, true};
    Plane<uint32_t> maskedSum{area};
    Plane<double> maskedSqsum{area};
    Plane<uint32_t> count{area, 5};
    std::vector<localThreshParams> params;
    ximg::Image sourceImage = ximg::Image::bound(ximg_pixelU8, area);
    ximg::Image maskImage = ximg::Image::bound(ximg_pixelU8, area);
    ximg::Image sumImage = ximg::Image::unbound(ximg_pixelU32);
    ximg::Image sqsumImage = ximg::Image::unbound(ximg_pixelF64);
    ximg::Image maskedSumImage = ximg::Image::unbound(ximg_pixelU32);
    ximg::Image maskedSqsumImage = ximg::Image::unbound(ximg_pixelF64);
    ximg::Image countImage = ximg::Image::unbound(ximg_pixelU32);

    Shared() {
        lt_test::Rng rng(20240607);
        lt_test::fill(source, lt_test::Content::document, rng);
        lt_test::fillMask(mask, 0.7, rng);
        for (uint32_t mode : {xip_localThreshModeNiblack, xip_localThreshModeSauvola}) {
            for (localThreshSize window : {localThreshSize{3, 3}, localThreshSize{15, 9}, localThreshSize{1, 99}}) {
                localThreshParams p{};
                EXPECT_EQ(xip_localThreshParams_initValue(&p, mode, window, mode ? 0.3 : -0.2, 4, 7, 200, 99), 0);
                params.push_back(p);
            }
        }
        copyInto(sourceImage, source);
        copyInto(maskImage, mask);
        const ximg_windowConst s = source.constView(), m = mask.constView();
        const ximg_windowConst sv = ximg_window_toConst(sum.view()), qv = ximg_window_toConst(sqsum.view());
        const ximg_windowConst msv = ximg_window_toConst(maskedSum.view());
        const ximg_windowConst mqv = ximg_window_toConst(maskedSqsum.view());
        const ximg_windowConst cv = ximg_window_toConst(count.view());
        EXPECT_EQ(xip_localThresh_integrateWindows(&s, &sv, &qv), 0);
        EXPECT_EQ(xip_localThresh_integrateWindowsMasked(&s, &m, &msv, &mqv, &cv), 0);
        EXPECT_EQ(xip_localThresh_integrateImages(sourceImage.get(), sumImage.get(), sqsumImage.get()), 0);
        EXPECT_EQ(xip_localThresh_integrateImagesMasked(sourceImage.get(), maskImage.get(), maskedSumImage.get(),
                                                        maskedSqsumImage.get(), countImage.get()),
                  0);
    }

    static void copyInto(const ximg::Image& image, const Plane<uint8_t>& plane) {
        const ximg_window v = image.view();
        for (int32_t y = 0; y < plane.height(); ++y) {
            for (int32_t x = 0; x < plane.width(); ++x) {
                ximg::at<uint8_t>(v, x, y) = plane.at(x, y);
            }
        }
    }
};

// Every output of one run, in a fixed order, flattened to bytes.
using Outputs = std::vector<std::vector<uint8_t>>;

template <class T>
std::vector<uint8_t> bytesOf(const ximg_windowConst& v) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < v.height; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(&ximg::at<T>(v, 0, y));
        out.insert(out.end(), row, row + sizeof(T) * std::size_t(v.width));
    }
    return out;
}

template <class T>
std::vector<uint8_t> bytesOf(Plane<T>& plane) {
    return bytesOf<T>(ximg_window_toConst(plane.view()));
}

template <class T>
std::vector<uint8_t> bytesOf(const ximg::Image& image) {
    return bytesOf<T>(image.constView());
}

// One run of every entry, with destinations of its own. Statuses are part
// of the output, so a failed call shows as a difference too.
Outputs runEveryEntry(const Shared& shared) {
    Outputs out;
    std::vector<uint8_t> statuses;
    auto note = [&](int32_t status) {
        for (int i = 0; i < 4; ++i) statuses.push_back(uint8_t(uint32_t(status) >> (8 * i)));
    };
    const ximg_windowConst source = shared.source.constView(), mask = shared.mask.constView();
    const ximg_windowConst sum = shared.sum.constView(), sqsum = shared.sqsum.constView();
    const ximg_windowConst maskedSum = shared.maskedSum.constView();
    const ximg_windowConst maskedSqsum = shared.maskedSqsum.constView();
    const ximg_windowConst count = shared.count.constView();

    {
        Plane<uint32_t> ownSum(area, 1);
        Plane<double> ownSqsum(area, 0, true);
        Plane<uint32_t> ownCount(area);
        const ximg_windowConst s = ximg_window_toConst(ownSum.view()), q = ximg_window_toConst(ownSqsum.view());
        const ximg_windowConst n = ximg_window_toConst(ownCount.view());
        note(xip_localThresh_integrateWindows(&source, &s, &q));
        out.push_back(bytesOf(ownSum));
        out.push_back(bytesOf(ownSqsum));
        note(xip_localThresh_integrateWindowsMasked(&source, &mask, &s, &q, &n));
        out.push_back(bytesOf(ownSum));
        out.push_back(bytesOf(ownSqsum));
        out.push_back(bytesOf(ownCount));
    }
    for (const localThreshParams& p : shared.params) {
        Plane<uint8_t> destination(area, 2);
        ximg_window d = destination.view();
        note(xip_localThresh_binarizeWindow(&source, &sum, &sqsum, &p, &d));
        out.push_back(bytesOf(destination));
        note(xip_localThresh_binarizeWindowMasked(&source, &mask, &maskedSum, &maskedSqsum, &count, &p, &d));
        out.push_back(bytesOf(destination));
        note(xip_localThresh_binarizeWindow8(&source, nullptr, &p, &d));
        out.push_back(bytesOf(destination));
        note(xip_localThresh_binarizeWindow8(&source, &mask, &p, &d));
        out.push_back(bytesOf(destination));

        ximg::Image a = ximg::Image::unbound(ximg_pixelU8), b = ximg::Image::unbound(ximg_pixelU8);
        ximg::Image c = ximg::Image::unbound(ximg_pixelU8);
        note(xip_localThresh_binarizeImage(shared.sourceImage.get(), shared.sumImage.get(),
                                           shared.sqsumImage.get(), &p, a.get()));
        note(xip_localThresh_binarizeImageMasked(shared.sourceImage.get(), shared.maskImage.get(),
                                                 shared.maskedSumImage.get(), shared.maskedSqsumImage.get(),
                                                 shared.countImage.get(), &p, b.get()));
        note(xip_localThresh_binarizeImage8(shared.sourceImage.get(), shared.maskImage.get(), &p, c.get()));
        out.push_back(bytesOf<uint8_t>(a));
        out.push_back(bytesOf<uint8_t>(b));
        out.push_back(bytesOf<uint8_t>(c));
        note(xip_localThreshParams_validate(&p));
    }
    for (uint32_t method = localthresh_methodNiblack; method <= localthresh_methodMeanC; ++method) {
        localthresh_options o;
        note(localthresh_options_init(&o, method));
        o.windowSize = localThreshSize{9, 5};
        note(localthresh_options_validate(&o));
        Plane<uint8_t> destination(area, 1);
        ximg_window d = destination.view();
        note(localthresh_binarizeWindow(&source, nullptr, &o, &d));
        out.push_back(bytesOf(destination));
        note(localthresh_binarizeWindow(&source, &mask, &o, &d));
        out.push_back(bytesOf(destination));
    }
    {
        ximg::Image s = ximg::Image::unbound(ximg_pixelU32), q = ximg::Image::unbound(ximg_pixelF64);
        ximg::Image n = ximg::Image::unbound(ximg_pixelU32);
        note(xip_localThresh_integrateImages(shared.sourceImage.get(), s.get(), q.get()));
        out.push_back(bytesOf<uint32_t>(s));
        note(xip_localThresh_integrateImagesMasked(shared.sourceImage.get(), shared.maskImage.get(), s.get(),
                                                   q.get(), n.get()));
        out.push_back(bytesOf<uint32_t>(s));
        out.push_back(bytesOf<double>(q));
        out.push_back(bytesOf<uint32_t>(n));
    }
    localThreshParams record{};
    note(xip_localThreshParams_init(&record));
    note(xip_localThreshParams_initValue(&record, 1, localThreshSize{5, 7}, 0.5, 0, 1, 2, 3));
    out.push_back(statuses);
    return out;
}

TEST(Concurrency, EveryEntryOnManyThreadsEqualsOneThread) {
    const Shared shared;
    const Outputs expected = runEveryEntry(shared);
    ASSERT_GT(expected.size(), 20u);

    const auto targets = lt_test::availableTargets();
    constexpr int threadCount = 8;
    constexpr int rounds = 6;
    std::vector<std::vector<Outputs>> results(threadCount);
    std::vector<lt_test::Target> used(threadCount);
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            const lt_test::Target target = targets[std::size_t(t) % targets.size()];
            localthresh_forceTarget(int32_t(target));
            start.arrive_and_wait();
            for (int r = 0; r < rounds; ++r) {
                results[t].push_back(runEveryEntry(shared));
            }
            used[t] = lt_test::lastTarget();
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (int t = 0; t < threadCount; ++t) {
        EXPECT_EQ(used[t], targets[std::size_t(t) % targets.size()]) << "thread " << t;
        for (int r = 0; r < rounds; ++r) {
            ASSERT_EQ(results[t][r].size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(results[t][r][i], expected[i]) << "thread " << t << ", round " << r << ", output " << i;
            }
        }
    }
}

}  // namespace
