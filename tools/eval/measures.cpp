#include "measures.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace lt_eval {

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

double ratio(uint64_t part, uint64_t whole) { return whole == 0 ? notANumber : double(part) / double(whole); }

// 0 when either is 0 (nothing of the ink found, whatever the precision).
double harmonicMean(double a, double b) { return a == 0 || b == 0 ? 0.0 : 2 * a * b / (a + b); }

// The 5 x 5 weights of the distortion, normalised: 1 / distance from the
// centre, 0 at the centre, divided by their sum.
struct DistortionWeights {
    double w[5][5];
    DistortionWeights() {
        double sum = 0;
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 5; ++j) {
                const int di = i - 2, dj = j - 2;
                w[i][j] = (di == 0 && dj == 0) ? 0.0 : 1.0 / std::sqrt(double(di * di + dj * dj));
                sum += w[i][j];
            }
        }
        for (auto& row : w)
            for (double& v : row) v /= sum;
    }
};

uint64_t nonUniformBlocks(const InkMap& truth) {
    constexpr int32_t block = 8;
    uint64_t count = 0;
    for (int32_t top = 0; top < truth.height; top += block) {
        for (int32_t left = 0; left < truth.width; left += block) {
            bool anyInk = false, anyPaper = false;
            for (int32_t y = top; y < std::min(top + block, truth.height); ++y) {
                for (int32_t x = left; x < std::min(left + block, truth.width); ++x) {
                    (truth.at(x, y) ? anyInk : anyPaper) = true;
                }
            }
            count += anyInk && anyPaper;
        }
    }
    return count;
}

}  // namespace

Confusion confusionOf(const InkMap& result, const InkMap& truth) {
    assert(result.width == truth.width && result.height == truth.height);
    assert(result.ink.size() == truth.ink.size());
    Confusion c;
    for (std::size_t i = 0; i < truth.ink.size(); ++i) {
        const bool r = result.ink[i] != 0, t = truth.ink[i] != 0;
        if (r && t) ++c.truePositive;
        else if (r) ++c.falsePositive;
        else if (t) ++c.falseNegative;
        else ++c.trueNegative;
    }
    return c;
}

double distanceReciprocalDistortion(const InkMap& result, const InkMap& truth) {
    assert(result.width == truth.width && result.height == truth.height);
    static const DistortionWeights weights;
    double total = 0;
    for (int32_t y = 0; y < truth.height; ++y) {
        for (int32_t x = 0; x < truth.width; ++x) {
            const uint8_t b = result.at(x, y);
            if (b == truth.at(x, y)) continue;
            for (int32_t dy = -2; dy <= 2; ++dy) {
                for (int32_t dx = -2; dx <= 2; ++dx) {
                    const int32_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= truth.width || ny >= truth.height) continue;
                    if (truth.at(nx, ny) != b) total += weights.w[dy + 2][dx + 2];
                }
            }
        }
    }
    const uint64_t blocks = nonUniformBlocks(truth);
    return blocks == 0 ? notANumber : total / double(blocks);
}

Measures measure(const InkMap& result, const InkMap& truth) { return measure(result, truth, guoHallSkeleton(truth)); }

Measures measure(const InkMap& result, const InkMap& truth, const InkMap& truthSkeleton) {
    assert(truthSkeleton.width == truth.width && truthSkeleton.height == truth.height);
    const Confusion c = confusionOf(result, truth);
    Measures m;
    // 2 R P / (R + P) = 2 TP / (2 TP + FP + FN), defined whenever either page has ink.
    const uint64_t twiceFound = 2 * c.truePositive;
    m.fMeasure = 100 * ratio(twiceFound, twiceFound + c.falsePositive + c.falseNegative);

    const double precision = ratio(c.truePositive, c.truePositive + c.falsePositive);
    const Confusion onSkeleton = confusionOf(result, truthSkeleton);
    const double pseudoRecall = ratio(onSkeleton.truePositive, onSkeleton.truePositive + onSkeleton.falseNegative);
    m.pseudoFMeasure = 100 * harmonicMean(pseudoRecall, precision);

    const uint64_t pixels = uint64_t(truth.width) * uint64_t(truth.height);
    const double mse = ratio(c.falsePositive + c.falseNegative, pixels);
    m.psnr = 10 * std::log10(1 / mse);

    m.drd = distanceReciprocalDistortion(result, truth);
    m.nrm = (ratio(c.falseNegative, c.falseNegative + c.truePositive) +
             ratio(c.falsePositive, c.falsePositive + c.trueNegative)) / 2;
    return m;
}

}  // namespace lt_eval
