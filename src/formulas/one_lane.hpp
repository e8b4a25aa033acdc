// The one-lane form of the kernels' lane vocabulary: a lane type whose
// Doubles are one double and whose masks are one bool. The formulas'
// decisions are written once over a lane type L (formula_*.hpp); this form
// runs them in the scalar kernels, and a vector form with the same names
// (frame/lanes_avx2.hpp, lanes_avx512.hpp: one IEEE operation per name, lane by lane) runs
// the same source on vectors and gives the same bytes, since every name
// stands for one correctly rounded operation and none is fused.
//
// The names are those of frame/lanes_avx2.hpp: the doubles' operations
// (add, sub, mul, div, sqrt, abs, greaterEqual, select), the masks' (all,
// both, either, butNot, narrow) and the words' that store a decision's
// bytes (words, select, storeBytes).
#pragma once

#include <cmath>
#include <cstdint>

#include "frame/kernel_target.hpp"

namespace localThresh_formulas {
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
    static Words select(WordMask m, Words ifSet, Words ifClear) { return m ? ifSet : ifClear; }
    // The low byte of the word; requires a word below 256.
    static void storeBytes(uint8_t* p, Words v) { *p = uint8_t(v); }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_formulas
