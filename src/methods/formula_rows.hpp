// The formulas' decisions of one row of pixels at a time, in lanes: the
// vector part of the formula kernels. The traversal (kernels_scalar.cpp)
// gathers each row's exact neighbourhood sums into rows of doubles; a
// target's FormulaRows decides them L::count pixels per step with the
// decisions of formulas/, written once over the lane type, and the row's
// last pixels one at a time with OneLane (the same IEEE operations, so the
// same bytes). Included by each target's unit (kernels_<target>.cpp) after
// it has chosen its tag.
#pragma once

#include <cassert>
#include <cstdint>

#include "formulas/formula_nick.hpp"
#include "formulas/formula_phansalkar.hpp"
#include "formulas/formula_sauvola_range.hpp"
#include "formulas/formula_wolf.hpp"
#include "frame/kernel_target.hpp"
#include "frame/lanes_scalar.hpp"
#include "localthresh.h"
#include "methods/integer_means_call.hpp"

// One row's pixels: for pixel x, the doubles of its neighbourhood's exact
// pixel count n, sum S, square sum Q and of the pixel itself. Every
// neighbourhood holds at most 372,181 pixels (vectorMomentsFit).
struct localThreshFormulaRow {
    const double* count;
    const double* sum;
    const double* squareSum;
    const double* pixel;
    int32_t width;
};

// What a row's decision needs of the call: the validated options and, for
// Wolf's method, the first pass's statistics.
struct localThreshFormulaSetting {
    const localthresh_options* options;
    double largestVariance;  // Wolf: WolfImageStatistics, as plain fields so
    int32_t leastPixel;      // that every target's unit sees the same record
};

// One target's row decision (out[x] = highValue or lowValue for every x),
// and its sweep of the two formulas decided in integers, which need no
// rows of doubles (integer_means_sweep.hpp).
struct localThreshFormulaRows {
    void (*decide)(const localThreshFormulaRow& row, const localThreshFormulaSetting& setting, uint8_t* out);
    localThreshIntegerMeansSweep integerMeans;
};

#if defined(LOCALTHRESH_HAVE_AVX2)
extern const localThreshFormulaRows localThresh_avx2FormulaRows;
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
extern const localThreshFormulaRows localThresh_avx512FormulaRows;
#endif

namespace localThresh_formulas {
inline namespace LOCALTHRESH_KERNEL_TAG {

template <class L, class Formula, class TailFormula>
void decideRowWith(const Formula& formula, const TailFormula& tail, const localThreshFormulaRow& row,
                   uint8_t highValue, uint8_t lowValue, uint8_t* out) {
    const auto high = L::words(highValue), low = L::words(lowValue);
    int32_t x = 0;
    for (; x + L::count <= row.width; x += L::count) {
        const WindowMoments<L> m = momentsOfLanes<L>(L::loadDoubles(row.count + x), L::loadDoubles(row.sum + x),
                                                     L::loadDoubles(row.squareSum + x),
                                                     L::loadDoubles(row.pixel + x));
        L::storeBytes(out + x, L::select(L::narrow(formula.high(m)), high, low));
    }
    for (; x < row.width; ++x) {
        const WindowMoments<OneLane> m =
            momentsOfLanes<OneLane>(row.count[x], row.sum[x], row.squareSum[x], row.pixel[x]);
        out[x] = tail.high(m) ? highValue : lowValue;
    }
}

// The row decision of the options' method: one of the formulas that need
// doubles (Niblack and Sauvola with the range 128 run on the direct
// kernels, Bradley-Roth and mean - C on the integer sweep).
template <class L>
void decideRow(const localThreshFormulaRow& row, const localThreshFormulaSetting& setting, uint8_t* out) {
    const localthresh_options& o = *setting.options;
    const uint8_t hi = o.highValue, lo = o.lowValue;
    const WolfImageStatistics wolf{setting.largestVariance, setting.leastPixel};
    switch (o.method) {
        case localthresh_methodSauvola:
            return decideRowWith<L>(SauvolaRange<L>::make(o.k, o.range), SauvolaRange<OneLane>::make(o.k, o.range),
                                    row, hi, lo, out);
        case localthresh_methodWolf:
            return decideRowWith<L>(Wolf<L>::make(o.k, wolf), Wolf<OneLane>::make(o.k, wolf), row,
                                    hi, lo, out);
        case localthresh_methodNick:
            return decideRowWith<L>(Nick<L>::make(o.k), Nick<OneLane>::make(o.k), row, hi, lo, out);
        case localthresh_methodPhansalkar:
            return decideRowWith<L>(Phansalkar<L>::make(o.k, o.range, o.p, o.q),
                                    Phansalkar<OneLane>::make(o.k, o.range, o.p, o.q), row, hi, lo, out);
        default:
            // Bradley-Roth and mean - C run on the integer sweep.
            assert(false && "no row decision for this method");
    }
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_formulas
