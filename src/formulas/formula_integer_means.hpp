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

// The same two decisions in 32-bit words (the float lanes' integer
// members, frame/lanes_*.hpp), for the integer sweep of the vector targets
// (methods/integer_means_sweep.hpp): from a neighbourhood's pixel count n,
// exact sum S and pixel p, whether the pixel is dark (below its
// threshold), the exact negation of high() above. Both require
// 256 * n < 2^31 (integerWordsFit), so that S <= 255 n, n * p and the
// products below hold in a signed word.
template <class V>
struct BradleyRothWords {
    using Words = typename V::Words;
    Words hundred;
    Words keptPercent;  // 100 - t

    static BradleyRothWords make(int32_t percent) { return BradleyRothWords{V::words(100), V::words(100 - percent)}; }

    // 100 * (n * p) < (100 - t) * S. n * p < 2^31 is exact in a word, but
    // 100 * n * p wraps 32 bits once n > 84,215 (a 291 x 291 window of
    // white pixels): both products are taken exactly in 64 bits.
    typename V::Mask dark(Words n, Words sum, Words pixel) const {
        return V::productLess(V::mul(n, pixel), hundred, sum, keptPercent);
    }
};

template <class V>
struct MeanLessConstantWords {
    using Words = typename V::Words;
    Words constant;  // C

    static MeanLessConstantWords make(int32_t constant) { return MeanLessConstantWords{V::words(constant)}; }

    // n * (p + C) < S, with p + C (in -255 .. 510) clamped to -1 .. 256:
    // 0 <= S <= 255 n makes the verdict at -1 (dark) and at 256 (not dark)
    // that of every value beyond, and keeps n * (p + C) within -n .. 256 n.
    typename V::Mask dark(Words n, Words sum, Words pixel) const {
        const Words shifted = V::min(V::max(V::add(pixel, constant), V::words(-1)), V::words(256));
        return V::less(V::mul(n, shifted), sum);
    }
};

// Whether every neighbourhood of a call, the largest holding
// `largest` pixels, fits the word decisions: 256 * n < 2^31.
constexpr bool integerWordsFit(int64_t largest) { return largest < (int64_t(1) << 23); }

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_formulas
