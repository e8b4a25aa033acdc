// The one-lane form of the kernels' lane vocabulary: a lane type whose
// Doubles are one double and whose masks are one bool. The formulas'
// decisions are written once over a lane type L (formula_*.hpp); this form
// runs them in the scalar kernels, and a vector form with the same names
// (Avx2Lanes, Avx512Lanes: one IEEE operation per name, lane by lane) runs
// the same source on vectors and gives the same bytes, since every name
// stands for one correctly rounded operation and none is fused.
//
// Beyond the names the threshold family's lanes already have (add, sub,
// mul, div, sqrt, abs, greaterEqual, select), the decisions use the mask
// names of the direct road's certified lanes (all, both, either, butNot)
// and the comparison greater.
#pragma once

#include <cmath>

#include "frame/kernel_target.hpp"

namespace localThresh_formulas {
inline namespace LOCALTHRESH_KERNEL_TAG {

struct OneLane {
    static constexpr int count = 1;

    using Doubles = double;
    using DoubleMask = bool;

    static Doubles doubles(double v) { return v; }
    static Doubles add(Doubles a, Doubles b) { return a + b; }
    static Doubles sub(Doubles a, Doubles b) { return a - b; }
    static Doubles mul(Doubles a, Doubles b) { return a * b; }
    static Doubles div(Doubles a, Doubles b) { return a / b; }
    static Doubles sqrt(Doubles a) { return std::sqrt(a); }
    static Doubles abs(Doubles a) { return std::fabs(a); }

    // Both false where either operand is NaN.
    static DoubleMask greaterEqual(Doubles a, Doubles b) { return a >= b; }
    static DoubleMask greater(Doubles a, Doubles b) { return a > b; }

    static DoubleMask all(bool set) { return set; }
    static DoubleMask both(DoubleMask a, DoubleMask b) { return a && b; }
    static DoubleMask either(DoubleMask a, DoubleMask b) { return a || b; }
    static DoubleMask butNot(DoubleMask a, DoubleMask b) { return a && !b; }
    static Doubles select(DoubleMask m, Doubles ifSet, Doubles ifClear) { return m ? ifSet : ifClear; }
    static DoubleMask select(DoubleMask m, DoubleMask ifSet, DoubleMask ifClear) {
        return m ? ifSet : ifClear;
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_formulas
