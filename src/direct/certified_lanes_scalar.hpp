// One lane of the certified decision (certified_decision.hpp): the scalar
// form of the float lane vocabulary, so that the decision is written once
// and its proof covers every target. Compiled with the unit's own flags;
// every float operation is one IEEE binary32 operation (x86-64 evaluates
// float in float, and the build forbids contraction).
#pragma once

#include <cmath>
#include <cstdint>

#include "frame/kernel_target.hpp"

namespace localThresh_certified {
inline namespace LOCALTHRESH_KERNEL_TAG {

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
    static Mask equal(Words a, Words b) { return a == b; }
    static Words laneIndex() { return 0; }
    static Words shiftRight(Words v, int32_t bits) { return int32_t(uint32_t(v) >> bits); }
    static Words bitAnd(Words a, Words b) { return a & b; }

    // No wide square sums: calls beyond the 32-bit range go to the exact kernels.
    static constexpr bool hasWide = false;
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_certified
