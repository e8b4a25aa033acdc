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
//
// Each file also holds the float-shaped sibling of its lane type
// (ScalarFloatLanes here, Avx2FloatLanes, Avx512FloatLanes): twice as many
// lanes of 32-bit words and binary32 floats, with masks per lane, for the
// certified decisions (certified/certified_decision.hpp), which test most
// pixels in floats and leave the doubtful ones to the exact steps.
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

    // ---- Certified decisions (certified/integral_decision.hpp) ----
    // False where either is NaN.
    static DoubleMask greater(Doubles a, Doubles b) { return a > b; }
    static DoubleMask equal(Doubles a, Doubles b) { return a == b; }
    // Whether the lane holds a whole number: false for NaN, true for the
    // infinities (which the callers' range tests then refuse).
    static DoubleMask whole(Doubles a) { return std::trunc(a) == a; }
    static DoubleMask widen(WordMask m) { return m; }
    // Bit i set where lane i is set, and back.
    static uint32_t bits(DoubleMask m) { return m ? 1u : 0u; }
    static DoubleMask fromBits(uint32_t b) { return (b & 1u) != 0; }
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

// One lane of the certified decisions (certified/certified_decision.hpp):
// 32-bit words and binary32 floats, the float-shaped sibling of OneLane,
// so that those decisions are written once and their proofs cover every
// target. Every float operation is one IEEE binary32 operation (x86-64
// evaluates float in float, and the build forbids contraction).
struct ScalarFloatLanes {
    static constexpr int32_t count = 1;

    using Words = int32_t;  // one 32-bit integer, signed or modular unsigned
    using Floats = float;
    using Mask = bool;

    static Words words(int32_t v) { return v; }
    static Words load(const int32_t* p) { return *p; }
    static void store(int32_t* p, Words v) { *p = v; }
    // Modulo 2^32, as the vector lanes.
    static Words add(Words a, Words b) { return int32_t(uint32_t(a) + uint32_t(b)); }
    static Words sub(Words a, Words b) { return int32_t(uint32_t(a) - uint32_t(b)); }
    static Words mul(Words a, Words b) { return int32_t(uint32_t(a) * uint32_t(b)); }
    static Mask less(Words a, Words b) { return a < b; }
    static Words select(Mask m, Words ifSet, Words ifClear) { return m ? ifSet : ifClear; }

    static Floats floats(float v) { return v; }
    // Rounded to nearest, as the vector conversions.
    static Floats fromSigned(Words v) { return float(v); }
    static Floats fromUnsigned(Words v) { return float(uint32_t(v)); }
    static Floats add(Floats a, Floats b) { return a + b; }
    static Floats sub(Floats a, Floats b) { return a - b; }
    static Floats mul(Floats a, Floats b) { return a * b; }
    static Floats abs(Floats a) { return std::fabs(a); }
    static Floats negate(Floats a) { return -a; }
    // max(a, 0) for a that is not NaN.
    static Floats atLeastZero(Floats a) { return a > 0.0f ? a : 0.0f; }
    static Mask greaterEqual(Floats a, Floats b) { return a >= b; }
    static Mask greater(Floats a, Floats b) { return a > b; }

    static Mask all(bool set) { return set; }
    static Mask both(Mask a, Mask b) { return a && b; }
    static Mask either(Mask a, Mask b) { return a || b; }
    static Mask butNot(Mask a, Mask b) { return a && !b; }
    static Mask select(Mask m, Mask ifSet, Mask ifClear) { return m ? ifSet : ifClear; }
    // Bit i set where lane i is set.
    static uint32_t bits(Mask m) { return m ? 1u : 0u; }
    static Mask fromBits(uint32_t b) { return (b & 1u) != 0; }

    // ---- Sweep support: bytes, column rows, running sums -----------------
    static Words loadBytes(const uint8_t* p) { return *p; }
    // The low byte of each word; requires words below 256.
    static void storeBytes(uint8_t* p, Words v) { *p = uint8_t(v); }
    static Words loadColumns(const uint32_t* p) { return int32_t(*p); }
    static void storeColumns(uint32_t* p, Words v) { *p = uint32_t(v); }
    // Inclusive running sum of the lanes plus *carry (every lane the same),
    // modulo 2^32; *carry becomes the last lane, in every lane.
    static Words runningSum(Words step, Words* carry) { return *carry = add(step, *carry); }
    static Words max(Words a, Words b) { return a > b ? a : b; }
    static Words min(Words a, Words b) { return a < b ? a : b; }
    // Whether a * x < b * y, for words in [0, 2^31), as exact products.
    static Mask productLess(Words a, Words x, Words b, Words y) { return int64_t(a) * x < int64_t(b) * y; }
    static Mask equal(Words a, Words b) { return a == b; }
    static Words laneIndex() { return 0; }
    static Words shiftRight(Words v, int32_t bits) { return int32_t(uint32_t(v) >> bits); }
    static Words bitAnd(Words a, Words b) { return a & b; }

    // No wide square sums: calls beyond the 32-bit range go to the exact kernels.
    static constexpr bool hasWide = false;
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_lanes
