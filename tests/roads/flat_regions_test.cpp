// Flat neighbourhoods decide alike on both roads. A flat neighbourhood has
// s = 0, so Niblack's offset k * s is a zero and the minimum offset decides:
// +minOffset for k >= 0 (-0.0 included), -minOffset for k < 0, whichever
// road computes it. So with minOffset 0 a flat pixel sits on its threshold
// (high); with minOffset > 0 it is low for k >= 0 and high for k < 0: blank
// paper stays paper for the usual k < 0. Proven on every kernel target,
// with and without a mask, on flat images of every level and on a page with
// saturated margins and blank blocks, against the rule and across the roads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "localthresh.h"
#include "support/forced_target.hpp"
#include "support/planes.hpp"
#include "support/random_images.hpp"

namespace {

using lt_test::Plane;

localThreshParams niblack(int32_t window, double k, int32_t minOffset) {
    localThreshParams p;
    xip_localThreshParams_init(&p);
    p.windowSize = localThreshSize{window, window};
    p.k = k;
    p.minOffset = minOffset;
    p.highValue = 255;
    p.lowValue = 0;
    p.maskedOutValue = 7;
    return p;
}

Plane<uint8_t> planeOf(int32_t width, int32_t height, const std::vector<uint8_t>& values) {
    Plane<uint8_t> p(ximg_rect{0, 0, width, height});
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            p.at(x, y) = values[std::size_t(y) * width + x];
        }
    }
    return p;
}

// The integral images of one source (under one mask), built once and
// binarized with many records.
struct Integrals {
    Plane<uint32_t> sum;
    Plane<double> sqsum;
    Plane<uint32_t> count;

    Integrals(const Plane<uint8_t>& source, const Plane<uint8_t>* mask)
        : sum(source.rect()), sqsum(source.rect()), count(source.rect()) {
        const ximg_windowConst src = source.constView();
        const ximg_windowConst s = sum.constView(), q = sqsum.constView(), c = count.constView();
        if (mask != nullptr) {
            const ximg_windowConst m = mask->constView();
            EXPECT_EQ(xip_localThresh_integrateWindowsMasked(&src, &m, &s, &q, &c), 0);
        } else {
            EXPECT_EQ(xip_localThresh_integrateWindows(&src, &s, &q), 0);
        }
    }
};

std::vector<uint8_t> fromIntegrals(const Plane<uint8_t>& source, const Plane<uint8_t>* mask,
                                   const Integrals& integrals, const localThreshParams& params) {
    Plane<uint8_t> destination(source.rect(), 0, false, 0xA5);
    const ximg_windowConst src = source.constView();
    const ximg_windowConst s = integrals.sum.constView(), q = integrals.sqsum.constView();
    const ximg_windowConst c = integrals.count.constView();
    ximg_window dst = destination.view();
    int32_t status = 0;
    if (mask != nullptr) {
        const ximg_windowConst m = mask->constView();
        status = xip_localThresh_binarizeWindowMasked(&src, &m, &s, &q, &c, &params, &dst);
    } else {
        status = xip_localThresh_binarizeWindow(&src, &s, &q, &params, &dst);
    }
    EXPECT_EQ(status, 0);
    return destination.storage();
}

std::vector<uint8_t> direct(const Plane<uint8_t>& source, const Plane<uint8_t>* mask,
                            const localThreshParams& params) {
    Plane<uint8_t> destination(source.rect(), 0, false, 0xA5);
    const ximg_windowConst src = source.constView();
    const ximg_windowConst m = mask != nullptr ? mask->constView() : ximg_windowConst{};
    ximg_window dst = destination.view();
    EXPECT_EQ(xip_localThresh_binarizeWindow8(&src, mask != nullptr ? &m : nullptr, &params, &dst), 0);
    return destination.storage();
}

// Both roads' bytes on one target; fails the test if another target ran.
struct Roads {
    std::vector<uint8_t> integral;
    std::vector<uint8_t> direct;
};

Roads onTarget(lt_test::Target target, const Plane<uint8_t>& source, const Plane<uint8_t>* mask,
               const Integrals& integrals, const localThreshParams& params) {
    lt_test::ForcedTarget forced(target);
    Roads r;
    r.integral = fromIntegrals(source, mask, integrals, params);
    EXPECT_TRUE(forced.ranForced()) << "integral road on " << lt_test::targetName(target);
    r.direct = direct(source, mask, params);
    EXPECT_TRUE(forced.ranForced()) << "direct road on " << lt_test::targetName(target);
    return r;
}

// The output of a pixel whose included neighbourhood is flat.
uint8_t flatOutput(const localThreshParams& p) {
    if (p.minOffset == 0) {
        return p.highValue;  // T = p
    }
    return p.k >= 0.0 ? p.lowValue : p.highValue;  // T = p + minOffset or p - minOffset
}

std::string describe(const localThreshParams& p, bool masked) {
    return std::string(masked ? "masked" : "unmasked") + " window " +
           std::to_string(p.windowSize.width) + " k " + std::to_string(p.k) +
           (std::signbit(p.k) ? " (negative sign)" : "") + " minOffset " + std::to_string(p.minOffset);
}

const double ks[] = {-0.5, -0.2, -0.0, 0.0, 0.2};
const int32_t minOffsets[] = {0, 1, 10};

TEST(FlatRegions, WorkedCasesDecideAlikeOnBothRoadsOnEveryTarget) {
    const std::vector<uint8_t> ring = {255, 0, 255, 255, 255, 255, 0, 255, 255};
    struct Case {
        const char* name;
        int32_t width, height;
        std::vector<uint8_t> source;
        const std::vector<uint8_t>* mask;
        localThreshParams params;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"flat 100s, k -0.2, minOffset 10", 3, 3, std::vector<uint8_t>(9, 100), nullptr,
         niblack(3, -0.2, 10), std::vector<uint8_t>(9, 255)},
        {"flat 100s, k 0.2, minOffset 10", 3, 3, std::vector<uint8_t>(9, 100), nullptr,
         niblack(3, 0.2, 10), std::vector<uint8_t>(9, 0)},
        {"flat 100s, k -0.0, minOffset 10", 3, 3, std::vector<uint8_t>(9, 100), nullptr,
         niblack(3, -0.0, 10), std::vector<uint8_t>(9, 0)},
        {"flat 100s, minOffset 0", 3, 3, std::vector<uint8_t>(9, 100), nullptr, niblack(3, -0.2, 0),
         std::vector<uint8_t>(9, 255)},
        {"flat 0s, k -3, minOffset 255, window 5 x 1", 5, 2, std::vector<uint8_t>(10, 0), nullptr,
         [] { localThreshParams p = niblack(5, -3.0, 255); p.windowSize.height = 1; return p; }(),
         std::vector<uint8_t>(10, 255)},
        {"flat included neighbourhoods, k 0.2", 3, 3, {100, 7, 100, 100, 100, 100, 3, 100, 100}, &ring,
         niblack(3, 0.2, 10), {0, 7, 0, 0, 0, 0, 7, 0, 0}},
        {"flat included neighbourhoods, k -0.2", 3, 3, {100, 7, 100, 100, 100, 100, 3, 100, 100},
         &ring, niblack(3, -0.2, 10), {255, 7, 255, 255, 255, 255, 7, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Plane<uint8_t> source = planeOf(c.width, c.height, c.source);
        const Plane<uint8_t> mask = c.mask != nullptr ? planeOf(c.width, c.height, *c.mask) : source;
        const Plane<uint8_t>* m = c.mask != nullptr ? &mask : nullptr;
        const Integrals integrals(source, m);
        for (const lt_test::Target target : lt_test::availableTargets()) {
            SCOPED_TRACE(lt_test::targetName(target));
            const Roads r = onTarget(target, source, m, integrals, c.params);
            EXPECT_EQ(r.integral, c.expected);
            EXPECT_EQ(r.direct, c.expected);
        }
    }
    lt_test::reportTargets("flat regions, integral road");
    lt_test::reportTargets("flat regions, direct road");
}

// Included-pixel counts of clipped neighbourhoods, from exact prefix sums.
class Counts {
public:
    Counts(const Plane<uint8_t>* mask, int32_t width, int32_t height)
        : width_(width), height_(height), prefix_(std::size_t(width + 1) * (height + 1), 0) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const int64_t in = mask == nullptr || mask->at(x, y) == 255 ? 1 : 0;
                at(x + 1, y + 1) = in + at(x, y + 1) + at(x + 1, y) - at(x, y);
            }
        }
    }
    int64_t around(int32_t x, int32_t y, int32_t rx, int32_t ry) const {
        const int32_t x0 = std::max(0, x - rx), x1 = std::min(width_ - 1, x + rx) + 1;
        const int32_t y0 = std::max(0, y - ry), y1 = std::min(height_ - 1, y + ry) + 1;
        return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
    }

private:
    int64_t& at(int32_t x, int32_t y) { return prefix_[std::size_t(y) * (width_ + 1) + x]; }
    int64_t at(int32_t x, int32_t y) const { return prefix_[std::size_t(y) * (width_ + 1) + x]; }
    int32_t width_, height_;
    std::vector<int64_t> prefix_;
};

int32_t effective(int32_t window, int32_t extent) { return window <= extent ? window : ((extent - 1) | 1); }

// The bytes every road must give on a flat image of one level.
std::vector<uint8_t> expectedOnFlat(const Plane<uint8_t>* mask, int32_t width, int32_t height,
                                    const localThreshParams& p) {
    const Counts counts(mask, width, height);
    const int32_t rx = effective(p.windowSize.width, width) / 2;
    const int32_t ry = effective(p.windowSize.height, height) / 2;
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (mask != nullptr && mask->at(x, y) != 255) {
                out.push_back(p.maskedOutValue);
            } else if (mask != nullptr && counts.around(x, y, rx, ry) <= 1) {
                out.push_back(p.lowValue);
            } else {
                out.push_back(flatOutput(p));
            }
        }
    }
    return out;
}

TEST(FlatRegions, FlatImagesOfEveryLevelDecideByTheRuleOnBothRoads) {
    constexpr int32_t width = 23, height = 19;
    lt_test::Rng rng(12);
    Plane<uint8_t> mask(ximg_rect{0, 0, width, height});
    lt_test::fillMask(mask, 0.7, rng);
    int failures = 0;
    for (int32_t level = 0; level <= 255 && failures < 5; ++level) {
        const Plane<uint8_t> source(ximg_rect{0, 0, width, height}, 0, false, uint8_t(level));
        for (const bool masked : {false, true}) {
            const Plane<uint8_t>* m = masked ? &mask : nullptr;
            const Integrals integrals(source, m);
            for (const int32_t window : {3, 9, 401}) {
                for (const double k : ks) {
                    for (const int32_t minOffset : minOffsets) {
                        const localThreshParams p = niblack(window, k, minOffset);
                        const std::vector<uint8_t> expected = expectedOnFlat(m, width, height, p);
                        for (const lt_test::Target target : lt_test::availableTargets()) {
                            const Roads r = onTarget(target, source, m, integrals, p);
                            if (r.integral != expected || r.direct != expected) {
                                ADD_FAILURE() << "level " << level << " " << describe(p, masked) << " on "
                                              << lt_test::targetName(target)
                                              << (r.integral != expected ? ": integral road" : "")
                                              << (r.direct != expected ? ": direct road" : "");
                                ++failures;
                            }
                        }
                    }
                }
            }
        }
    }
}

// A scanned page: saturated white margins, a printed block, and blank
// blocks of a few levels touching the border, where even the clipped
// neighbourhoods of the largest windows are flat (the bottom-right white
// corner reaches 210 x 160 pixels).
Plane<uint8_t> pageWithFlatRegions(lt_test::Rng& rng) {
    constexpr int32_t width = 420, height = 300;
    Plane<uint8_t> page(ximg_rect{0, 0, width, height}, 0, false, 255);
    Plane<uint8_t> print(ximg_rect{0, 0, 120, 80});
    lt_test::fill(print, lt_test::Content::document, rng);
    for (int32_t y = 0; y < print.height(); ++y) {
        for (int32_t x = 0; x < print.width(); ++x) {
            page.at(20 + x, 20 + y) = print.at(x, y);
        }
    }
    const struct {
        int32_t x, y, w, h;
        uint8_t level;
    } blocks[] = {{0, 180, 140, 120, 128}, {300, 0, 120, 90, 0}, {160, 30, 100, 60, 235}};
    for (const auto& b : blocks) {
        for (int32_t y = b.y; y < b.y + b.h; ++y) {
            for (int32_t x = b.x; x < b.x + b.w; ++x) {
                page.at(x, y) = b.level;
            }
        }
    }
    return page;
}

// Whether each pixel's included neighbourhood holds one value only, from
// exact prefix sums of the included values and their squares: flat when
// n * Q == S^2.
std::vector<bool> flatNeighbourhoods(const Plane<uint8_t>& source, const Plane<uint8_t>* mask,
                                     int32_t rx, int32_t ry) {
    const int32_t W = source.width(), H = source.height();
    std::vector<int64_t> n((W + 1) * std::size_t(H + 1)), s(n.size()), q(n.size());
    const auto i = [W](int32_t x, int32_t y) { return std::size_t(y) * (W + 1) + x; };
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const bool in = mask == nullptr || mask->at(x, y) == 255;
            const int64_t v = in ? source.at(x, y) : 0;
            n[i(x + 1, y + 1)] = int64_t(in) + n[i(x, y + 1)] + n[i(x + 1, y)] - n[i(x, y)];
            s[i(x + 1, y + 1)] = v + s[i(x, y + 1)] + s[i(x + 1, y)] - s[i(x, y)];
            q[i(x + 1, y + 1)] = v * v + q[i(x, y + 1)] + q[i(x + 1, y)] - q[i(x, y)];
        }
    }
    std::vector<bool> flat;
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const int32_t x0 = std::max(0, x - rx), x1 = std::min(W - 1, x + rx) + 1;
            const int32_t y0 = std::max(0, y - ry), y1 = std::min(H - 1, y + ry) + 1;
            const auto box = [&](const std::vector<int64_t>& a) {
                return a[i(x1, y1)] - a[i(x0, y1)] - a[i(x1, y0)] + a[i(x0, y0)];
            };
            const int64_t bn = box(n), bs = box(s), bq = box(q);
            flat.push_back(bn >= 2 && bn * bq == bs * bs);
        }
    }
    return flat;
}

TEST(FlatRegions, APageWithBlankRegionsDecidesThemAlikeOnBothRoads) {
    lt_test::Rng rng(1201);
    const Plane<uint8_t> page = pageWithFlatRegions(rng);
    Plane<uint8_t> mask(page.rect(), 0, false, 255);
    for (int32_t y = 100; y < 200; ++y) {  // a band excluded across every region
        for (int32_t x = 0; x < page.width(); ++x) {
            mask.at(x, y) = (x / 7 + y / 5) % 3 == 0 ? 255 : 0;
        }
    }
    int failures = 0;
    for (const bool masked : {false, true}) {
        const Plane<uint8_t>* m = masked ? &mask : nullptr;
        const Integrals integrals(page, m);
        for (const int32_t window : {3, 15, 51, 101, 401}) {
            const std::vector<bool> flat =
                flatNeighbourhoods(page, m, effective(window, page.width()) / 2,
                                   effective(window, page.height()) / 2);
            std::size_t flatCount = 0;
            for (const bool f : flat) {
                flatCount += f;
            }
            EXPECT_GT(flatCount, window <= 15 ? flat.size() / 2 : 0) << "window " << window;
            for (const double k : ks) {
                for (const int32_t minOffset : minOffsets) {
                    if (failures >= 5) {
                        return;
                    }
                    const localThreshParams p = niblack(window, k, minOffset);
                    Roads scalar;
                    for (const lt_test::Target target : lt_test::availableTargets()) {
                        const Roads r = onTarget(target, page, m, integrals, p);
                        if (target == lt_test::Target::scalar) {
                            scalar = r;
                        } else if (r.integral != scalar.integral || r.direct != scalar.direct) {
                            ADD_FAILURE() << describe(p, masked) << ": " << lt_test::targetName(target)
                                          << " differs from scalar";
                            ++failures;
                        }
                    }
                    for (std::size_t i = 0; i < flat.size(); ++i) {
                        const bool included = m == nullptr || mask.storage()[i] == 255;
                        if (!flat[i] || !included) {
                            continue;
                        }
                        if (scalar.integral[i] != flatOutput(p) || scalar.direct[i] != flatOutput(p)) {
                            ADD_FAILURE() << describe(p, masked) << " at pixel " << i % page.width() << ","
                                          << i / page.width() << ": integral " << int(scalar.integral[i])
                                          << ", direct " << int(scalar.direct[i]);
                            ++failures;
                            break;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
