// The per-pixel decision of the direct kernels: is the pixel at or above its
// threshold? It is the threshold test rearranged to need no square root and
// no division, on exact integer window sums.
//
// With mean = S / n, V = n * Q - S^2 and the sample variance
// s^2 = V / (n * (n - 1)):
//   mode 0: high when d >= n * off, off = k * s unless |k * s| < minOffset;
//           |k * s| < minOffset  <=>  k^2 * V < (n - 1) * n * minOffset^2,
//           d >= n * k * s       <=>  d|d| * (n - 1) >= k|k| * V * n;
//   mode 1: high when L >= k * S * s / 128 with L = S * k + d, compared as
//           L|L| * (n - 1) * n >= kk * S^2 * V, S never negative.
// Where the sign of one side is known a sign test decides first.
//
// Every comparison is written so that a NaN operand fails it, and each
// double product is rounded in the order written here: the vector versions
// of the kernels mirror these steps one for one and must decide alike.
// A k of -0.0 counts as at or above 0.
#pragma once

#include <cmath>
#include <cstdint>

#include "direct/wide_int.hpp"
#include "localthresh.h"

// The window statistics of one pixel. n >= 1 pixels (or included pixels)
// with sum S and square sum Q; d = n * p - S. All exact.
struct localThreshDirectStats {
    int64_t n;
    int64_t sum;
    uint64_t squareSum;
    int64_t distance;
};

// The per-call constants of the decision.
struct localThreshDirectFactors {
    double k;
    double kk;  // mode 0: k|k|; mode 1: k|k| / 128^2
    int32_t minOffset;
};

inline localThreshDirectFactors localThresh_directFactors(const localThreshParams& params) {
    const double k = params.k;
    const double signedSquare = k * std::fabs(k);
    const double kk = params.mode == xip_localThreshModeSauvola ? signedSquare * 6.103515625e-05
                                                                 : signedSquare;
    return localThreshDirectFactors{k, kk, params.minOffset};
}

// Mode 0 (mean plus an offset of at least minOffset). True: high.
inline bool localThresh_directNiblackHigh(const localThreshDirectStats& st,
                                          const localThreshDirectFactors& f) {
    const int64_t d = st.distance;
    if (d < 0 && f.k > 0) {
        return false;
    }
    if (d >= 0 && !(f.k >= 0)) {
        return true;
    }
    const double n = static_cast<double>(st.n);
    const double nLess1 = static_cast<double>(st.n - 1);
    const double v = static_cast<double>(st.squareSum) * n - localThresh_squareToDouble(st.sum);
    const double minOffset = static_cast<double>(f.minOffset);
    if ((nLess1 * n) * (minOffset * minOffset) > std::fabs(f.kk) * v) {
        const int64_t off = f.k >= 0 ? int64_t(f.minOffset) : -int64_t(f.minOffset);
        return localThresh_atLeastProduct(d, off, st.n);
    }
    const double signedD = localThresh_signedSquareToDouble(d);
    return signedD * nLess1 >= (f.kk * v) * n;
}

// Mode 1 (mean scaled by the deviation against a range of 128). True: high.
inline bool localThresh_directSauvolaHigh(const localThreshDirectStats& st,
                                          const localThreshDirectFactors& f) {
    const double s = static_cast<double>(st.sum);
    const double l = s * f.k + static_cast<double>(st.distance);
    if (l >= 0) {
        if (!(f.k >= 0)) {
            return true;
        }
    } else if (f.k > 0) {
        return false;
    }
    const double n = static_cast<double>(st.n);
    const double nLess1 = static_cast<double>(st.n - 1);
    const double a = std::fabs(l) * ((nLess1 * n) * l);
    const double b = (n * static_cast<double>(st.squareSum) - localThresh_squareToDouble(st.sum)) *
                     ((s * f.kk) * s);
    return a >= b;
}

inline bool localThresh_directHigh(uint32_t mode, const localThreshDirectStats& st,
                                   const localThreshDirectFactors& f) {
    return mode == xip_localThreshModeSauvola ? localThresh_directSauvolaHigh(st, f)
                                               : localThresh_directNiblackHigh(st, f);
}

// The output byte of the pixel p whose neighbourhood holds n pixels (with a
// mask: n included pixels) of exact sum and square sum.
inline uint8_t localThresh_directOutput(const localThreshParams& params,
                                        const localThreshDirectFactors& f, int64_t n, int64_t p,
                                        uint64_t sum, uint64_t squareSum) {
    const int64_t s = static_cast<int64_t>(sum);
    const localThreshDirectStats stats{n, s, squareSum, n * p - s};
    return localThresh_directHigh(params.mode, stats, f) ? params.highValue : params.lowValue;
}

