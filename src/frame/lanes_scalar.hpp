// The one-lane form of the kernels' lane vocabulary: a lane type whose
// Doubles are one double, whose Words are one word and whose masks are one
// bool. Decisions are written once over a lane type L (threshold/decision.hpp,
// formulas/formula_*.hpp); this form runs them in the scalar kernels (and the
// tails of the vector ones), and a vector form with the same names
// (lanes_avx2.hpp, lanes_avx512.hpp, lanes_simd128.hpp: one IEEE operation per
// name, lane by lane) runs the same source on vectors and gives the same
// bytes, since every name stands for one correctly rounded operation and none
// is fused.
//
// The names are those of lanes_avx2.hpp: the doubles' operations (add, sub,
// mul, div, sqrt, abs, greaterEqual, select), the masks' (all,
// both, either, butNot, narrow) and the words' that store a decision's
// bytes (words, toDoubles, select, storeBytes).
#pragma once

#include <cmath>
#include <cstdint>

#include "frame/kernel_target.hpp"

namespace localThresh_lanes {
inline namespace LOCALTHRESH_KERNEL_TAG {

struct OneLane {
    static constexpr int32_t count = 1;

    using Words = uint32_t;
    using Doubles = double;
    using WordMask = bool;
    using DoubleMask = bool;

    static Doubles loadDoubles(const double* p) { return *p; }
    static Doubles doubles(double v) { return v; }
    static Doubles add(Doubles a, Doubles b) { return a + b; }
    static Doubles sub(Doubles a, Doubles b) { return a - b; }
    static Doubles mul(Doubles a, Doubles b) { return a * b; }
    static Doubles div(Doubles a, Doubles b) { return a / b; }
    static Doubles sqrt(Doubles a) { return std::sqrt(a); }
    static Doubles abs(Doubles a) { return std::fabs(a); }

    // False where either operand is NaN.
    static DoubleMask greaterEqual(Doubles a, Doubles b) { return a >= b; }
    static Doubles select(DoubleMask m, Doubles ifSet, Doubles ifClear) { return m ? ifSet : ifClear; }

    static DoubleMask all(bool set) { return set; }
    static DoubleMask both(DoubleMask a, DoubleMask b) { return a && b; }
    static DoubleMask either(DoubleMask a, DoubleMask b) { return a || b; }
    static DoubleMask butNot(DoubleMask a, DoubleMask b) { return a && !b; }

    static WordMask narrow(DoubleMask m) { return m; }
    static Words words(uint32_t v) { return v; }
    // Exact, as every conversion of a 32-bit word to double is.
    static Doubles toDoubles(Words v) { return double(v); }
    // By mask rather than by branch: which side of its threshold a pixel lies
    // on follows the page's strokes, which no branch predictor guesses well.
    static Words select(WordMask m, Words ifSet, Words ifClear) {
        const Words set = Words(0) - Words(m);  // all ones or zero
        return (ifSet & set) | (ifClear & ~set);
    }
    // The low byte of the word; requires a word below 256.
    static void storeBytes(uint8_t* p, Words v) { *p = uint8_t(v); }
};

// L::select(m, ifSet, ifClear()) for a replacement that is rarely needed:
// the one-lane form computes ifClear() only where m is clear, by a branch
// expected not taken; a vector form computes it in every lane and selects.
// The same doubles either way; only the work differs.
template <class L, class IfClear>
typename L::Doubles selectRarely(typename L::DoubleMask m, typename L::Doubles ifSet,
                                 IfClear ifClear) {
    if constexpr (L::count == 1) {
        if (__builtin_expect(m, true)) {
            return ifSet;
        }
        return ifClear();
    } else {
        return L::select(m, ifSet, ifClear());
    }
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_lanes
