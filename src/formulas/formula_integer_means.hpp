// Two thresholds that are fractions or offsets of the mean, decided exactly
// in integers: no pixel is within a rounding distance of its threshold.
//
// Bradley and Roth: D. Bradley and G. Roth, "Adaptive thresholding using
// the integral image", Journal of Graphics Tools 12(2):13-21, 2007. A pixel
// below (100 - t) percent of its neighbourhood's mean is dark; the authors
// take t = 15 (and a window of one eighth of the image width). Here, as for
// every formula of the library, a pixel at or above its threshold is high:
//     high  <=>  100 * (n * p) >= (100 - t) * S.
// The paper's code makes a pixel equal to its threshold dark, and truncates
// S * (100 - t) / 100 to an integer first; the comparison here is exact.
//
// Mean - C: the threshold m - C, as in OpenCV's adaptiveThreshold
// (ADAPTIVE_THRESH_MEAN_C) and ImageJ's "Mean" local threshold; the textbook
// illustration (R. Fisher, S. Perkins, A. Walker and E. Wolfart, HIPR2,
// "Adaptive Thresholding", 2003) uses C = 7 with a 7 x 7 mean:
//     high  <=>  p >= m - C  <=>  d + C * n >= 0.
//
// Both sides are integers below 2^53 (n * p < 2^46 for any view that fits
// in memory, |C| <= 255, 0 <= t <= 100), so their doubles and the products
// are exact and the comparisons are the exact integer ones.
#pragma once

#include "formulas/window_moments.hpp"

namespace localThresh_formulas {
inline namespace LOCALTHRESH_KERNEL_TAG {

template <class L>
struct BradleyRoth {
    using D = typename L::Doubles;
    D keptPercent;  // 100 - t

    // Requires 0 <= percent <= 100.
    static BradleyRoth make(int32_t percent) { return BradleyRoth{L::doubles(double(100 - percent))}; }

    typename L::DoubleMask high(const WindowMoments<L>& m) const {
        const D pixelTimesCount = L::add(m.distance, m.sum);  // n * p
        return L::greaterEqual(L::mul(L::doubles(100.0), pixelTimesCount), L::mul(keptPercent, m.sum));
    }
};

template <class L>
struct MeanLessConstant {
    using D = typename L::Doubles;
    D constant;  // C

    // Requires |constant| <= 255.
    static MeanLessConstant make(int32_t constant) { return MeanLessConstant{L::doubles(double(constant))}; }

    typename L::DoubleMask high(const WindowMoments<L>& m) const {
        return L::greaterEqual(L::add(m.distance, L::mul(constant, m.count)), L::doubles(0.0));
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_formulas
