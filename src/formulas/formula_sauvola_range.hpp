// Sauvola's threshold with a chosen dynamic range R.
//
// J. Sauvola and M. Pietikäinen, "Adaptive document image binarization",
// Pattern Recognition 33(2):225-236, 2000:
//     T = m * (1 + k * (s / R - 1)),
// m and s the neighbourhood's mean and standard deviation (here the sample
// deviation, as in the library's Niblack and Sauvola), R the dynamic range
// of the deviation; the authors take k = 0.5 and R = 128 for 8-bit pages.
//
// Decided as the direct road decides Sauvola, with k|k| / R^2 in place of
// k|k| / 128^2: multiplied by n, p >= T reads L >= k * S * s / R with
// L = S * k + d; the right side has the sign of k (S, s >= 0), so a sign
// test decides where the sides' signs differ, and otherwise the signed
// squares are compared:
//     |L| * (((n - 1) * n) * L)  >=  V * ((S * kk) * S),   kk = (k|k|) / (R * R).
// For R = 128, R * R = 2^14 and the division is exact scaling, the same
// double as the direct road's k|k| * 2^-14. A one-pixel neighbourhood (an
// effective window of 1 x 1, unmasked) has no sample deviation; there
// (n - 1) * n = 0 makes both sides 0 and the pixel high, for every R as
// for the direct road's 128.
//
// Rounding distance: a pixel farther than 2^-48 * |k| * m * (1 + s / R) grey
// levels from its exact threshold is decided exactly (L carries two
// roundings of S * k and d, each side of the comparison at most seven).
// With k = 0 the decision is exact: L = d and the right side is 0.
#pragma once

#include <cmath>

#include "formulas/window_moments.hpp"

namespace localThresh_formulas {
inline namespace LOCALTHRESH_KERNEL_TAG {

template <class L>
struct SauvolaRange {
    using D = typename L::Doubles;
    using M = typename L::DoubleMask;
    D k;
    D kk;                // (k|k|) / (R * R)
    M kPositive;         // k > 0
    M kNotNonNegative;   // !(k >= 0); -0.0 counts as >= 0

    static SauvolaRange make(double k, double range) {
        const double kk = (k * std::fabs(k)) / (range * range);
        return SauvolaRange{L::doubles(k), L::doubles(kk), L::all(k > 0), L::all(!(k >= 0))};
    }

    // True (all ones): the pixel is at or above its threshold.
    M high(const WindowMoments<L>& m) const {
        const D l = L::add(L::mul(m.sum, k), m.distance);
        const D a = L::mul(L::abs(l), L::mul(L::mul(m.countLess1, m.count), l));
        const D b = L::mul(m.spread, L::mul(L::mul(m.sum, kk), m.sum));
        const M squares = L::greaterEqual(a, b);
        // L >= 0: high outright when k < 0. L < 0 (or NaN): low outright when k > 0.
        const M nonNegative = L::greaterEqual(l, L::doubles(0.0));
        return L::either(L::both(nonNegative, L::either(kNotNonNegative, squares)),
                         L::butNot(L::butNot(squares, kPositive), nonNegative));
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_formulas
