// The per-pixel form of the direct decision: the exact decision
// (exact_decision.hpp, the source every target runs) on one lane of 64-bit
// words (wide_lane.hpp), for the scalar kernel and for the unsure lanes of
// the certified kernels. Exact for every neighbourhood a view in memory can
// have; below the vector kernels' bound the vector sweeps decide alike.
#pragma once

#include <cmath>
#include <cstdint>

#include "direct/exact_decision.hpp"
#include "direct/wide_lane.hpp"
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

// The decision's constants in the one-lane form.
using localThreshWideFactors = localThresh_exact::Factors<localThresh_exact::WideLane>;

inline localThreshWideFactors localThresh_wideFactors(const localThreshDirectFactors& f) {
    return localThreshWideFactors(f.k, f.kk, f.minOffset);
}

// Of the call's mode, and for mode 0 whether minOffset > 0 (offsetTested;
// with minOffset 0 either value decides alike). True: high.
template <uint32_t mode, bool offsetTested>
inline bool localThresh_directPixelHigh(const localThreshDirectStats& st, const localThreshWideFactors& f) {
    namespace e = localThresh_exact;
    using L = e::WideLane;
    const e::Stats<L> stats{uint64_t(st.sum), st.squareSum, uint64_t(st.distance)};
    return e::isHigh<L, mode, offsetTested>(stats, e::countsOf<L>(uint64_t(st.n), f), f);
}

// The same with the mode given at run time.
inline bool localThresh_directHigh(uint32_t mode, const localThreshDirectStats& st,
                                   const localThreshDirectFactors& f) {
    const localThreshWideFactors wide = localThresh_wideFactors(f);
    return mode == xip_localThreshModeSauvola
               ? localThresh_directPixelHigh<xip_localThreshModeSauvola, false>(st, wide)
               : localThresh_directPixelHigh<xip_localThreshModeNiblack, true>(st, wide);
}
