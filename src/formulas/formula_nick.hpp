// The NICK threshold.
//
// K. Khurshid, I. Siddiqi, C. Faure and N. Vincent, "Comparison of Niblack
// inspired binarization methods for ancient documents", Document Recognition
// and Retrieval XVI, Proc. SPIE 7247, 2009:
//     T = m + k * sqrt((sum of p_i^2 - m^2) / NP),
// m the neighbourhood's mean, p_i its pixels, NP their number; the authors
// advise k between -0.1 and -0.2 (-0.1 here by default). Read as printed:
// one m^2 is subtracted, not NP * m^2 (which would make it Niblack's
// population deviation); common implementations also drop the small m^2 / NP.
//
// With n = NP, multiplied by n: p >= T reads d >= k * sqrt(W / n), where
//     W = n^2 * Q - S^2 = n * V + (n - 1) * S^2 >= 0.
// Both sides keep their signs when squared with their signs (x|x| is
// monotone), so one comparison decides every case:
//     (d * |d|) * n  >=  kk * W,   kk = k|k|,   W = (n * V) + ((n - 1) * (S * S)).
// Rounding never changes a sign, so where the sides' signs differ (d < 0
// with k > 0, d >= 0 with k < 0) the decision is exact. W is a sum of
// non-negative terms, so its roundings never cancel. A flat neighbourhood
// (d = 0) is decided exactly: high for k <= 0, low for k > 0 unless every
// pixel is 0.
//
// Rounding distance: a pixel farther than 2^-48 * |T - m| grey levels from
// its exact threshold is decided exactly.
#pragma once

#include <cmath>

#include "formulas/window_moments.hpp"

namespace localThresh_formulas {
inline namespace LOCALTHRESH_KERNEL_TAG {

template <class L>
struct Nick {
    using D = typename L::Doubles;
    using M = typename L::DoubleMask;
    D kk;  // k|k|

    static Nick make(double k) { return Nick{L::doubles(k * std::fabs(k))}; }

    M high(const WindowMoments<L>& m) const {
        const D w = L::add(L::mul(m.count, m.spread), L::mul(m.countLess1, L::mul(m.sum, m.sum)));
        const D lhs = L::mul(L::mul(m.distance, L::abs(m.distance)), m.count);
        return L::greaterEqual(lhs, L::mul(kk, w));
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_formulas
