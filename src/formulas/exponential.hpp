// e^x for -64 <= x <= 0, from additions and multiplications alone, so that
// every lane type computes the same double (a library exp may differ
// between builds and has no vector twin that rounds alike).
//
// Method: e^x = (e^r)^1024 with r = x / 1024 (exact: a power-of-two
// scaling), |r| <= 1/16. e^r is its Taylor polynomial of degree 11 by
// Horner's rule; the remainder r^12 / 12! < 2^-70 is far below one rounding.
// Ten squarings raise it to the 1024th power.
//
// Error: the polynomial is within 2 roundings (2^-52) of e^r, relatively;
// each squaring doubles the relative error and adds one rounding, so after
// ten the result is within 1024 * (2^-52 + 2^-53) < 2^-40.4 of e^x,
// relatively. The formulas' rounding distances take 2^-40.
#pragma once

#include "frame/kernel_target.hpp"

namespace localThresh_formulas {
inline namespace LOCALTHRESH_KERNEL_TAG {

// The largest |x| the bound above covers.
inline constexpr double exponentialDomain = 64.0;

// 1 / i! for i = 0 .. 11, each rounded from the previous one (the constants
// are the same on every target, which is what matters; their own error is
// below 11 roundings of terms smaller than 2^-4i).
struct TaylorCoefficients {
    double c[12];
    constexpr TaylorCoefficients() : c{} {
        c[0] = 1.0;
        for (int i = 1; i < 12; ++i) {
            c[i] = c[i - 1] / double(i);
        }
    }
};
inline constexpr TaylorCoefficients taylorOfExp{};

// e^x, relative error below 2^-40, for -64 <= x <= 0 (the caller's
// contract; NaN in gives NaN out).
template <class L>
typename L::Doubles exponentialOfNonPositive(typename L::Doubles x) {
    const auto r = L::mul(x, L::doubles(0x1p-10));
    auto y = L::doubles(taylorOfExp.c[11]);
    for (int i = 10; i >= 0; --i) {
        y = L::add(L::mul(y, r), L::doubles(taylorOfExp.c[i]));
    }
    for (int i = 0; i < 10; ++i) {
        y = L::mul(y, y);
    }
    return y;
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_formulas
