// What every formula's decision starts from: the exact sums of one pixel's
// clipped (and masked) neighbourhood, each as a double that is the exact
// integer rounded at most once.
//
// A neighbourhood of n >= 1 pixels (included pixels under a mask) holds the
// sum S and the square sum Q; p is the pixel decided. Then
//   d = n * p - S          n times the pixel's distance from the mean,
//   V = n * Q - S^2 >= 0   n^2 times the population variance, so that the
//                          sample variance is s^2 = V / (n * (n - 1)).
// n, n - 1, S and d are integers far below 2^53 for every view that fits in
// memory, so their doubles are exact; V is formed exactly in 128-bit
// integers and rounded once. The vector kernels form V as the double
// product n * Q less S * S instead (momentsOfLanes): while n * Q < 2^53,
// both products and the difference are exact, so the lanes hold the same
// doubles; beyond that bound (neighbourhoods of more than 372,181 pixels)
// the call belongs to the scalar kernel.
#pragma once

#include <cassert>
#include <cstdint>

#include "frame/kernel_target.hpp"
#include "frame/lanes_scalar.hpp"

namespace localThresh_formulas {
inline namespace LOCALTHRESH_KERNEL_TAG {

// The scalar kernels decide over the frame's one-lane form.
using localThresh_lanes::OneLane;

template <class L>
struct WindowMoments {
    using D = typename L::Doubles;
    D count;      // n
    D countLess1; // n - 1
    D sum;        // S
    D distance;   // d = n * p - S
    D spread;     // V = n * Q - S^2, rounded once
};

// The largest integer every double below it represents exactly: 2^53.
inline constexpr int64_t exactDoubleLimit = int64_t(1) << 53;

// The moments of pixel p in a neighbourhood of n pixels with sum S and
// square sum Q, in the one-lane form. Requires n >= 1 and S, Q the exact
// sums of n bytes.
inline WindowMoments<OneLane> momentsOf(int64_t n, uint64_t sum, uint64_t squareSum, int64_t pixel) {
    __extension__ typedef __int128 Wide;
    assert(n >= 1 && int64_t(sum) <= 255 * n && 255 * n < exactDoubleLimit);
    const int64_t s = static_cast<int64_t>(sum);
    const Wide spread = Wide(n) * Wide(squareSum) - Wide(s) * Wide(s);
    assert(spread >= 0);
    return WindowMoments<OneLane>{double(n), double(n - 1), double(s), double(n * pixel - s),
                                  static_cast<double>(spread)};
}

// The sample variance s^2 = V / ((n - 1) * n), the product formed first. A
// neighbourhood without spread (V = 0, every one-pixel neighbourhood among
// them) has variance 0, never 0 / 0. Never negative, never NaN.
template <class L>
typename L::Doubles sampleVariance(const WindowMoments<L>& m) {
    const auto zero = L::doubles(0.0);
    const auto pairs = L::mul(m.countLess1, m.count);
    const auto flat = L::greaterEqual(zero, m.spread);  // V = 0 (V is never negative)
    const auto quotient = L::div(m.spread, L::select(flat, L::doubles(1.0), pairs));
    return L::select(flat, zero, quotient);
}

// The moments of lanes of pixels from the doubles of their exact n, S, Q
// and p: n * p and n * Q - S^2 as products of doubles. The same doubles as
// momentsOf while n * Q < 2^53, where every product and the difference are
// exact (vectorMomentsFit).
template <class L>
WindowMoments<L> momentsOfLanes(typename L::Doubles n, typename L::Doubles sum,
                                typename L::Doubles squareSum, typename L::Doubles pixel) {
    return WindowMoments<L>{n, L::sub(n, L::doubles(1.0)), sum, L::sub(L::mul(n, pixel), sum),
                            L::sub(L::mul(n, squareSum), L::mul(sum, sum))};
}

// Whether momentsOfLanes is exact for every neighbourhood of at most
// largestCount pixels: n * Q <= 65025 * n^2 < 2^53.
inline bool vectorMomentsFit(int64_t largestCount) {
    return largestCount <= 372181;  // 65025 * 372181^2 < 2^53 <= 65025 * 372182^2
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_formulas
