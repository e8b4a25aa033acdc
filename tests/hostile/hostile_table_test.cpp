// Hostile but well-formed calls, one table: degenerate view shapes, windows
// far beyond the view or near the 32-bit limits, strides of 2 GiB over
// memory that holds every row, and masks all excluded, all included or with
// one bad byte at the last pixel. Each case pins the status and the output,
// the output against the tests' references or a value derived exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>

#include "direct/reference.hpp"
#include "hostile/strided_rows.hpp"
#include "localthresh.h"
#include "threshold/reference.hpp"

namespace {

using lt_hostile::StridedRows;

enum class Road {
    integral,         // integrateWindows, then binarizeWindow
    integralMasked,   // integrateWindowsMasked, then binarizeWindowMasked
    direct,           // binarizeWindow8 without a mask
    directMasked,     // binarizeWindow8 with a mask
    integrateMasked,  // integrateWindowsMasked alone
};
enum class Mask { none, random, allExcluded, allIncluded, badLastPixel };
enum class Layout { packed, hugeStride, hugeNegativeStride };
enum class Expect {
    reference,          // the road's reference, under the case's mask
    unmaskedReference,  // the reference of the road without a mask
    allMaskedOut,       // maskedOutValue everywhere
    untouched,          // the destination as it was
    stoppedAtLast,      // integrals: every element but the last, which keeps its old value
};

constexpr int32_t int32Max = std::numeric_limits<int32_t>::max();

struct Case {
    const char* name;
    Road road;
    int32_t width, height;
    localThreshSize window;
    Mask mask;
    Layout layout;
    int32_t status;
    Expect expect;
};

// clang-format off
const Case cases[] = {
    {"1 x N view",                     Road::integral,        1, 257, {3, 3},       Mask::none,   Layout::packed, 0, Expect::reference},
    {"1 x N view",                     Road::direct,          1, 257, {3, 3},       Mask::none,   Layout::packed, 0, Expect::reference},
    {"1 x N view",                     Road::directMasked,    1, 257, {5, 9},       Mask::random, Layout::packed, 0, Expect::reference},
    {"N x 1 view",                     Road::integral,        257, 1, {15, 15},     Mask::none,   Layout::packed, 0, Expect::reference},
    {"N x 1 view",                     Road::integralMasked,  257, 1, {15, 15},     Mask::random, Layout::packed, 0, Expect::reference},
    {"N x 1 view",                     Road::direct,          257, 1, {15, 15},     Mask::none,   Layout::packed, 0, Expect::reference},
    {"1 x 1 view",                     Road::integral,        1, 1, {3, 3},         Mask::none,   Layout::packed, 0, Expect::reference},
    {"1 x 1 view",                     Road::direct,          1, 1, {3, 3},         Mask::none,   Layout::packed, 0, Expect::reference},
    {"1 x 1 view",                     Road::integralMasked,  1, 1, {3, 3},         Mask::allIncluded, Layout::packed, 0, Expect::reference},
    {"window far larger than the view", Road::integral,       13, 7, {10001, 9999}, Mask::none,   Layout::packed, 0, Expect::reference},
    {"window far larger than the view", Road::integralMasked, 13, 7, {10001, 9999}, Mask::random, Layout::packed, 0, Expect::reference},
    {"window far larger than the view", Road::direct,         13, 7, {10001, 9999}, Mask::none,   Layout::packed, 0, Expect::reference},
    {"window far larger than the view", Road::directMasked,   13, 7, {10001, 9999}, Mask::random, Layout::packed, 0, Expect::reference},
    {"window 2^31-1 x 1",              Road::integral,        9, 5, {int32Max, 1},  Mask::none,   Layout::packed, 0, Expect::reference},
    {"window 2^31-1 x 1",              Road::direct,          9, 5, {int32Max, 1},  Mask::none,   Layout::packed, 0, Expect::reference},
    {"window 2^31-1 x 3",              Road::integralMasked,  9, 5, {int32Max, 3},  Mask::random, Layout::packed, 0, Expect::reference},
    {"window 2^31-1 x 3",              Road::directMasked,    9, 5, {int32Max, 3},  Mask::random, Layout::packed, 0, Expect::reference},
    // 65537^2 = 2^32 + 2^17 + 1: the wrapping product 131073 passes.
    {"window 65537 x 65537",           Road::integral,        6, 8, {65537, 65537}, Mask::none,   Layout::packed, 0, Expect::reference},
    {"window 65537 x 65537",           Road::direct,          6, 8, {65537, 65537}, Mask::none,   Layout::packed, 0, Expect::reference},
    // (2^31-1)^2 wraps to 1 and 65535 * 65537 to -1: fewer than two pixels.
    {"window (2^31-1)^2",              Road::integral,        6, 8, {int32Max, int32Max}, Mask::none, Layout::packed, xip_localThresh_errBadSize, Expect::untouched},
    {"window (2^31-1)^2",              Road::directMasked,    6, 8, {int32Max, int32Max}, Mask::random, Layout::packed, xip_localThresh_errBadSize, Expect::untouched},
    {"window 65535 x 65537",           Road::integralMasked,  6, 8, {65535, 65537}, Mask::random, Layout::packed, xip_localThresh_errBadSize, Expect::untouched},
    {"window 65535 x 65537",           Road::direct,          6, 8, {65535, 65537}, Mask::none,   Layout::packed, xip_localThresh_errBadSize, Expect::untouched},
    {"one row, stride 2^31-1",         Road::integral,        33, 1, {5, 5},        Mask::none,   Layout::hugeStride, 0, Expect::reference},
    {"one row, stride 2^31-1",         Road::integralMasked,  33, 1, {5, 5},        Mask::random, Layout::hugeStride, 0, Expect::reference},
    {"one row, stride 2^31-1",         Road::directMasked,    33, 1, {5, 5},        Mask::random, Layout::hugeStride, 0, Expect::reference},
    {"rows 2 GiB apart",               Road::integral,        17, 2, {3, 3},        Mask::none,   Layout::hugeStride, 0, Expect::reference},
    {"rows 2 GiB apart, bottom-up",    Road::integralMasked,  17, 2, {3, 3},        Mask::random, Layout::hugeNegativeStride, 0, Expect::reference},
    {"rows 2 GiB apart, bottom-up",    Road::direct,          17, 2, {3, 3},        Mask::none,   Layout::hugeNegativeStride, 0, Expect::reference},
    {"rows 2 GiB apart",               Road::directMasked,    17, 2, {3, 3},        Mask::random, Layout::hugeStride, 0, Expect::reference},
    {"rows 2 GiB apart, bottom-up",    Road::integrateMasked, 17, 2, {3, 3},        Mask::random, Layout::hugeNegativeStride, 0, Expect::reference},
    {"mask all 0",                     Road::integralMasked,  23, 19, {7, 7},       Mask::allExcluded, Layout::packed, 0, Expect::allMaskedOut},
    {"mask all 0",                     Road::directMasked,    23, 19, {7, 7},       Mask::allExcluded, Layout::packed, 0, Expect::allMaskedOut},
    {"mask all 0",                     Road::integrateMasked, 23, 19, {7, 7},       Mask::allExcluded, Layout::packed, 0, Expect::reference},
    {"mask all 255",                   Road::integralMasked,  23, 19, {7, 7},       Mask::allIncluded, Layout::packed, 0, Expect::unmaskedReference},
    {"mask all 255",                   Road::directMasked,    23, 19, {7, 7},       Mask::allIncluded, Layout::packed, 0, Expect::unmaskedReference},
    {"mask all 255",                   Road::integrateMasked, 23, 19, {7, 7},       Mask::allIncluded, Layout::packed, 0, Expect::unmaskedReference},
    {"mask with a bad last byte",      Road::integrateMasked, 23, 19, {7, 7},       Mask::badLastPixel, Layout::packed, xip_localThresh_errBadMask, Expect::stoppedAtLast},
    {"mask with a bad last byte",      Road::directMasked,    23, 19, {7, 7},       Mask::badLastPixel, Layout::packed, xip_localThresh_errBadMask, Expect::untouched},
    // The binarization from integral images does not test mask values: the
    // bad byte excludes its pixel like a 0.
    {"mask with a bad last byte",      Road::integralMasked,  23, 19, {7, 7},       Mask::badLastPixel, Layout::packed, 0, Expect::reference},
};
// clang-format on

constexpr uint8_t unwritten = 0x5a;

// Row step for the layout: packed rows, or rows about 2 GiB apart.
template <class T>
int32_t strideFor(Layout layout, int32_t width) {
    const int32_t huge = int32_t(int32Max / int32_t(sizeof(T)));
    switch (layout) {
        case Layout::hugeStride: return huge;
        case Layout::hugeNegativeStride: return -huge;
        default: return width;
    }
}

void fillMask(StridedRows<uint8_t>& mask, ximg_rect r, Mask kind, std::mt19937_64& rng) {
    for (int32_t y = 0; y < r.height; ++y) {
        for (int32_t x = 0; x < r.width; ++x) {
            const bool random = (rng() % 4) != 0;
            mask.at(x, y) = kind == Mask::allExcluded ? 0 : (kind == Mask::random && !random) ? 0 : 255;
        }
    }
    if (kind == Mask::badLastPixel) {
        mask.at(r.width - 1, r.height - 1) = 128;
    }
}

// Integral images of the packed source under the mask (bytes other than 255
// excluded), as the integration entries define them.
struct Integrals {
    lt_test::Plane<uint32_t> sum, count;
    lt_test::Plane<double> sqsum;
};
Integrals integralsOf(const lt_test::Plane<uint8_t>& source, const lt_test::Plane<uint8_t>* mask) {
    const ximg_rect r = source.rect();
    Integrals in{lt_test::Plane<uint32_t>(r), lt_test::Plane<uint32_t>(r), lt_test::Plane<double>(r)};
    for (int32_t y = 0; y < r.height; ++y) {
        uint32_t s = 0, n = 0;
        double q = 0;
        for (int32_t x = 0; x < r.width; ++x) {
            if (mask == nullptr || mask->at(x, y) == 255) {
                s += source.at(x, y);
                q += double(source.at(x, y)) * source.at(x, y);
                n += 1;
            }
            in.sum.at(x, y) = s + (y > 0 ? in.sum.at(x, y - 1) : 0);
            in.sqsum.at(x, y) = q + (y > 0 ? in.sqsum.at(x, y - 1) : 0);
            in.count.at(x, y) = n + (y > 0 ? in.count.at(x, y - 1) : 0);
        }
    }
    return in;
}

class HostileTable : public ::testing::TestWithParam<std::tuple<Case, uint32_t>> {};

TEST_P(HostileTable, StatusAndOutputPinned) {
    const Case& c = std::get<0>(GetParam());
    const uint32_t mode = std::get<1>(GetParam());
    SCOPED_TRACE(c.name);
    const ximg_rect rect{-2, 5, c.width, c.height};
    std::mt19937_64 rng(uint64_t(c.width) * 1000003u + uint64_t(c.height) * 7919u + mode);

    StridedRows<uint8_t> source(rect, strideFor<uint8_t>(c.layout, c.width));
    StridedRows<uint8_t> mask(rect, strideFor<uint8_t>(c.layout, c.width));
    StridedRows<uint8_t> destination(rect, -strideFor<uint8_t>(c.layout, c.width), unwritten);
    StridedRows<uint32_t> sum(rect, strideFor<uint32_t>(c.layout, c.width), 0xdeadbeef);
    StridedRows<double> sqsum(rect, -strideFor<double>(c.layout, c.width), -1.0);
    StridedRows<uint32_t> count(rect, strideFor<uint32_t>(c.layout, c.width), 0xdeadbeef);
    if (!source.reserved() || !mask.reserved() || !destination.reserved() || !sum.reserved() ||
        !sqsum.reserved() || !count.reserved()) {
        GTEST_SKIP() << "cannot reserve the address range of 2 GiB strides";
    }
    for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            source.at(x, y) = uint8_t(40 + rng() % 180);
        }
    }
    fillMask(mask, rect, c.mask, rng);

    localThreshParams p{};
    ASSERT_EQ(xip_localThreshParams_init(&p), 0);
    p.mode = mode;
    p.windowSize = c.window;
    p.k = mode == xip_localThreshModeNiblack ? -0.2 : 0.34;
    p.minOffset = 3;
    p.lowValue = 10;
    p.highValue = 240;
    p.maskedOutValue = 77;

    const ximg_windowConst s = source.constView(), m = mask.constView();
    const ximg_windowConst sv = sum.constView(), qv = sqsum.constView(), nv = count.constView();
    ximg_window d = destination.view();
    const lt_test::Plane<uint8_t> packedSource = source.packed();
    lt_test::Plane<uint8_t> packedMask = mask.packed();
    const bool masked = c.road == Road::integralMasked || c.road == Road::directMasked ||
                        c.road == Road::integrateMasked;

    int32_t status = 0;
    switch (c.road) {
        case Road::integral:
            ASSERT_EQ(xip_localThresh_integrateWindows(&s, &sv, &qv), 0);
            status = xip_localThresh_binarizeWindow(&s, &sv, &qv, &p, &d);
            break;
        case Road::integralMasked: {
            // Integral images from the mask as the integration accepts it: a
            // bad byte counts as excluded.
            StridedRows<uint8_t> valid(rect, strideFor<uint8_t>(c.layout, c.width));
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x) valid.at(x, y) = mask.at(x, y) == 255 ? 255 : 0;
            const ximg_windowConst vm = valid.constView();
            ASSERT_EQ(xip_localThresh_integrateWindowsMasked(&s, &vm, &sv, &qv, &nv), 0);
            status = xip_localThresh_binarizeWindowMasked(&s, &m, &sv, &qv, &nv, &p, &d);
            break;
        }
        case Road::direct:
            status = xip_localThresh_binarizeWindow8(&s, nullptr, &p, &d);
            break;
        case Road::directMasked:
            status = xip_localThresh_binarizeWindow8(&s, &m, &p, &d);
            break;
        case Road::integrateMasked:
            status = xip_localThresh_integrateWindowsMasked(&s, &m, &sv, &qv, &nv);
            break;
    }
    EXPECT_EQ(status, c.status);

    if (c.road == Road::integrateMasked) {
        const bool unmasked = c.expect == Expect::unmaskedReference;
        const Integrals want = integralsOf(packedSource, unmasked ? nullptr : &packedMask);
        for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < c.width; ++x) {
                const bool last = x == c.width - 1 && y == c.height - 1;
                if (c.expect == Expect::stoppedAtLast && last) {
                    EXPECT_EQ(sum.at(x, y), 0xdeadbeefu);
                    EXPECT_EQ(sqsum.at(x, y), -1.0);
                    EXPECT_EQ(count.at(x, y), 0xdeadbeefu);
                    continue;
                }
                ASSERT_EQ(sum.at(x, y), want.sum.at(x, y)) << x << ", " << y;
                ASSERT_EQ(sqsum.at(x, y), want.sqsum.at(x, y)) << x << ", " << y;
                const uint32_t n = unmasked ? uint32_t((x + 1) * (y + 1)) : want.count.at(x, y);
                ASSERT_EQ(count.at(x, y), n) << x << ", " << y;
            }
        }
        return;
    }

    const bool direct = c.road == Road::direct || c.road == Road::directMasked;
    const lt_test::Plane<uint8_t>* referenceMask =
        masked && c.expect != Expect::unmaskedReference ? &packedMask : nullptr;
    std::vector<uint8_t> want;
    if (c.expect == Expect::reference || c.expect == Expect::unmaskedReference) {
        want = direct ? lt_direct::directReference(packedSource, referenceMask, p)
                      : lt_threshold_test::referenceBinarize(packedSource, referenceMask, rect, p).output;
    } else {
        want.assign(std::size_t(c.width) * c.height, c.expect == Expect::allMaskedOut ? p.maskedOutValue : unwritten);
    }
    for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            ASSERT_EQ(destination.at(x, y), want[std::size_t(y) * c.width + x]) << x << ", " << y;
        }
    }
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Case, uint32_t>>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (const char* p = std::get<0>(info.param).name; *p != 0; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name + (std::get<1>(info.param) == 0 ? "_niblack" : "_sauvola");
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileTable,
                         ::testing::Combine(::testing::ValuesIn(cases),
                                            ::testing::Values(xip_localThreshModeNiblack,
                                                              xip_localThreshModeSauvola)),
                         caseName);

}  // namespace
