// Every formula of the method entry against the reference written from its
// paper (paper_reference.hpp), pixel for pixel, on random images, windows,
// masks, layouts and parameters: every pixel agrees, except pixels within
// the documented rounding distance of their threshold, which are counted
// and reported. Then flat and near-flat images of every grey level, where
// no pixel may be decided by a rounding artefact: no exemption at all, and
// a pixel exactly on its threshold must be high.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "methods/method_helpers.hpp"
#include "methods/paper_reference.hpp"
#include "support/random_images.hpp"

namespace {

using lt_methods::Image;
using lt_test::Rng;
using lt_test::uniformInt;

double pick(Rng& rng, std::initializer_list<double> fixed, double lo, double hi) {
    const int32_t i = uniformInt(rng, 0, int32_t(fixed.size()));
    return i < int32_t(fixed.size()) ? fixed.begin()[i] : std::uniform_real_distribution<double>(lo, hi)(rng);
}

int32_t oddWindow(int32_t extent, Rng& rng) {
    return uniformInt(rng, 0, 5) == 0 ? 2 * uniformInt(rng, extent / 2, extent + 3) + 1
                                      : 2 * uniformInt(rng, 0, extent / 3 + 2) + 1;
}

localthresh_options randomOptions(uint32_t method, int32_t width, int32_t height, Rng& rng) {
    localthresh_options o = lt_methods::optionsFor(method);
    o.windowSize = localThreshSize{oddWindow(width, rng), oddWindow(height, rng)};
    if (o.windowSize.width * o.windowSize.height < 2) {
        o.windowSize.height = 3;
    }
    o.k = pick(rng, {o.k, -0.5, -0.2, -0.1, -0.0, 0.0, 0.1, 0.25, 0.5, 1.5, 0x1p20}, -2, 2);
    if (method == localthresh_methodSauvola) {
        o.range = pick(rng, {128, 64, 255, 1, 0x1p-20, 0x1p20}, 1, 300);
    } else {
        o.range = pick(rng, {0.5, 0.25, 1, 0x1p-20}, 0.05, 2);
    }
    o.p = pick(rng, {2, 0, -1, 0x1p20}, -3, 3);
    o.q = pick(rng, {10, 0, 64}, 0, 64);
    o.percent = uniformInt(rng, 0, 3) == 0 ? uniformInt(rng, 0, 100) : 15;
    o.constant = uniformInt(rng, 0, 3) == 0 ? uniformInt(rng, -255, 255) : uniformInt(rng, -10, 10);
    o.highValue = uint8_t(uniformInt(rng, 128, 255));
    o.lowValue = uint8_t(uniformInt(rng, 0, 120));
    o.maskedOutValue = uint8_t(uniformInt(rng, 121, 127));
    EXPECT_EQ(localthresh_options_validate(&o), 0);
    return o;
}

struct Tally {
    int64_t pixels = 0;
    int64_t near = 0;          // within the rounding distance (+ the reference's slack)
    int64_t nearDiffering = 0; // of those, decided otherwise than the reference
    int64_t ties = 0;          // strict mode: exactly on the threshold
};

// Compares the output with the reference. A pixel within the reference's
// own slack of its threshold is exactly on it (no threshold of these images
// comes that close without being equal) and must be high. Loose: a pixel
// otherwise within the documented rounding distance may differ (counted).
// Strict: none may.
void compare(const Image& source, const Image* mask, const localthresh_options& o,
             const std::vector<uint8_t>& got, bool strict, Tally& tally, const std::string& what) {
    const std::vector<lt_methods::Judged> judged = lt_methods::judge(source, mask, o);
    ASSERT_EQ(judged.size(), got.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const lt_methods::Judged& j = judged[i];
        ++tally.pixels;
        uint8_t expected = lt_methods::expectedByte(j, o);
        const bool decided = !j.masked && !j.alone && !j.exact;
        if (decided && std::fabs(j.gap) <= j.slack) {
            ++tally.ties;
            expected = o.highValue;
        } else if (decided && !strict && std::fabs(j.gap) <= j.distance + j.slack) {
            ++tally.near;
            tally.nearDiffering += got[i] != expected;
            continue;
        }
        ASSERT_EQ(int(got[i]), int(expected))
            << what << " pixel " << i % source.width() << "," << i / source.width() << " gap "
            << double(j.gap) << " distance " << double(j.distance);
    }
}

void report(const char* test, uint32_t method, const Tally& t) {
    std::printf("[ %s ] %-10s %lld pixels, %lld within the rounding distance (%lld decided otherwise), "
                "%lld exactly on the threshold\n",
                test, lt_methods::methodName(method), (long long)t.pixels, (long long)t.near,
                (long long)t.nearDiffering, (long long)t.ties);
}

class EveryFormula : public testing::TestWithParam<uint32_t> {};

TEST_P(EveryFormula, AgreesWithThePaperOnRandomCasesBeyondTheRoundingDistance) {
    const uint32_t method = GetParam();
    Rng rng(1000 + method);
    Tally tally;
    for (int c = 0; c < 60; ++c) {
        const int32_t width = uniformInt(rng, 1, 36), height = uniformInt(rng, 1, 28);
        const ximg_rect rect{uniformInt(rng, -5, 5), uniformInt(rng, -5, 5), width, height};
        Image source(rect, uniformInt(rng, 0, 3), uniformInt(rng, 0, 1) == 1);
        const lt_test::Content content = lt_test::allContents[uniformInt(rng, 0, 4)];
        lt_test::fill(source, content, rng);
        Image mask(rect, uniformInt(rng, 0, 2), uniformInt(rng, 0, 1) == 1);
        lt_test::fillMask(mask, std::uniform_real_distribution<double>(0.1, 1.0)(rng), rng);
        const bool masked = uniformInt(rng, 0, 1) == 1;
        const localthresh_options o = randomOptions(method, width, height, rng);
        const lt_methods::Binarized out = lt_methods::binarize(source, masked ? &mask : nullptr, o);
        const std::string what = "case " + std::to_string(c) + (masked ? " masked" : "");
        ASSERT_EQ(out.status, 0) << what;
        compare(source, masked ? &mask : nullptr, o, out.pixels, false, tally, what);
    }
    report("random", method, tally);
    // Random images put almost no pixel within ~1e-12 grey levels of its
    // threshold; exact hits (possible where the threshold is rational) are
    // rare. The bound catches a distance documented too wide to mean anything.
    EXPECT_LE(tally.near * 1000, tally.pixels);
}

// Views of at most 3 x 3 pixels, where windows shrink to 1 x 1 and
// neighbourhoods to a single pixel: every formula with k of either sign.
TEST_P(EveryFormula, DecidesTinyViewsAndOnePixelNeighbourhoodsAsThePaper) {
    const uint32_t method = GetParam();
    Rng rng(3000 + method);
    Tally tally;
    for (int32_t width = 1; width <= 3; ++width) {
        for (int32_t height = 1; height <= 3; ++height) {
            for (const double k : {-0.5, -0.0, 0.5}) {
                for (const localThreshSize window : {localThreshSize{3, 3}, localThreshSize{1, 3}, localThreshSize{5, 1}}) {
                    Image source(ximg_rect{0, 0, width, height});
                    lt_test::fill(source, lt_test::Content::uniform, rng);
                    localthresh_options o = lt_methods::optionsFor(method);
                    o.windowSize = window;
                    o.k = k;
                    o.range = method == localthresh_methodSauvola ? 100 : o.range;
                    const lt_methods::Binarized out = lt_methods::binarize(source, nullptr, o);
                    ASSERT_EQ(out.status, 0);
                    compare(source, nullptr, o, out.pixels, true, tally,
                            std::to_string(width) + " x " + std::to_string(height) + " k " + std::to_string(k));
                }
            }
        }
    }
}

// Flat images of every level, and near-flat ones (a few pixels one level
// off, or two neighbouring levels), with each method's defaults and a
// variant, with and without a mask.
TEST_P(EveryFormula, DecidesFlatAndNearFlatImagesOfEveryLevelWithoutRoundingArtefacts) {
    const uint32_t method = GetParam();
    Rng rng(2000 + method);
    Tally tally;
    const localThreshSize windows[] = {{3, 3}, {7, 5}, {21, 21}};
    for (int32_t level = 0; level < 256; ++level) {
        for (int shape = 0; shape < 3; ++shape) {
            const ximg_rect rect{0, 0, 13, 11};
            Image source(rect);
            for (int32_t y = 0; y < rect.height; ++y) {
                for (int32_t x = 0; x < rect.width; ++x) {
                    int32_t v = level;
                    if (shape == 1 && uniformInt(rng, 0, 9) == 0) {
                        v += uniformInt(rng, 0, 1) == 0 ? -1 : 1;
                    } else if (shape == 2) {
                        v += uniformInt(rng, 0, 1);
                    }
                    source.at(x, y) = uint8_t(std::clamp(v, 0, 255));
                }
            }
            Image mask(rect);
            lt_test::fillMask(mask, 0.7, rng);
            for (int variant = 0; variant < 2; ++variant) {
                localthresh_options o = lt_methods::optionsFor(method);
                o.windowSize = windows[uniformInt(rng, 0, 2)];
                if (variant == 1) {
                    o.k = pick(rng, {-0.5, -0.2, -0.0, 0.0, 0.2}, -1, 1);
                    o.range = method == localthresh_methodSauvola ? 64 : 0.25;
                    o.percent = uniformInt(rng, 0, 100);
                    o.constant = uniformInt(rng, -3, 3);
                    o.p = pick(rng, {0.0, 1.0}, -2, 2);
                }
                const bool masked = uniformInt(rng, 0, 1) == 1;
                const lt_methods::Binarized out = lt_methods::binarize(source, masked ? &mask : nullptr, o);
                const std::string what = "level " + std::to_string(level) + " shape " +
                                         std::to_string(shape) + " variant " + std::to_string(variant) +
                                         (masked ? " masked" : "");
                ASSERT_EQ(out.status, 0) << what;
                compare(source, masked ? &mask : nullptr, o, out.pixels, true, tally, what);
            }
        }
    }
    report("flat", method, tally);
}

INSTANTIATE_TEST_SUITE_P(Methods, EveryFormula, testing::ValuesIn(lt_methods::formulaMethods),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             std::string name = lt_methods::methodName(info.param);
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return name;
                         });

}  // namespace
