// The one-lane form of the exact decision (exact_decision.hpp): one pixel,
// with the names of the vector lanes (frame/lanes_avx2.hpp) but 64-bit words,
// so that it decides neighbourhoods of any size a view in memory can have.
//
// A neighbourhood sum S reaches 255 n and n can exceed 2^31 / 255 on a
// large view, so S, n and d = n p - S are kept in 64 bits (modulo 2^64,
// read signed where signed, as the vector forms keep 32), which holds them
// while 255 n < 2^63. Their squares S^2 and d|d| are the exact products
// rounded once to a double: while |S|, |d| <= 2^53 the two doubles are
// exact and their IEEE product is that rounding; beyond, the product is
// formed in 128 bits and converted once. Below the vector bound each name
// therefore gives what the vector forms give.
#pragma once

#include <cmath>
#include <cstdint>

#include "frame/kernel_target.hpp"

namespace localThresh_exact {
inline namespace LOCALTHRESH_KERNEL_TAG {

struct WideLane {
    static constexpr int32_t count = 1;

    using Words = uint64_t;  // n, S and d, modulo 2^64
    using Longs = uint64_t;  // Q and the offset products, modulo 2^64
    using Doubles = double;
    using WordMask = bool;
    using DoubleMask = bool;

    static Words words(uint64_t v) { return v; }
    static Words sub(Words a, Words b) { return a - b; }
    static Words mul(Words a, Words b) { return a * b; }
    static WordMask lessSigned(Words a, Words b) { return int64_t(a) < int64_t(b); }
    // Exact while |v| <= 2^53, else rounded once.
    static Doubles signedToDoubles(Words v) { return double(int64_t(v)); }
    static DoubleMask widen(WordMask m) { return m; }

    static Longs longs(int64_t v) { return uint64_t(v); }
    static Longs toLongs(Words v) { return v; }
    // The whole product, modulo 2^64 (the vector forms multiply each lane's
    // low 32 bits, which hold the whole factors there); exact, read signed,
    // for the offset test's |minOffset * n| <= 255 n.
    static Longs mulLowSigned(Longs a, Longs b) { return a * b; }
    static DoubleMask greaterLongs(Longs a, Longs b) { return int64_t(a) > int64_t(b); }
    // Any square sum: exact below 2^53, else rounded once.
    static Doubles smallLongsToDoubles(Longs v) { return double(v); }

    static Doubles doubles(double v) { return v; }
    static Doubles add(Doubles a, Doubles b) { return a + b; }
    static Doubles sub(Doubles a, Doubles b) { return a - b; }
    static Doubles mul(Doubles a, Doubles b) { return a * b; }
    static Doubles abs(Doubles a) { return std::fabs(a); }
    // False where either operand is NaN.
    static DoubleMask greaterEqual(Doubles a, Doubles b) { return a >= b; }
    static DoubleMask greater(Doubles a, Doubles b) { return a > b; }

    static DoubleMask all(bool set) { return set; }
    static DoubleMask both(DoubleMask a, DoubleMask b) { return a && b; }
    static DoubleMask either(DoubleMask a, DoubleMask b) { return a || b; }
    static DoubleMask butNot(DoubleMask a, DoubleMask b) { return a && !b; }
    static DoubleMask bitNot(DoubleMask m) { return !m; }
    static DoubleMask select(DoubleMask m, DoubleMask ifSet, DoubleMask ifClear) {
        return m ? ifSet : ifClear;
    }

    // S * S, the exact square rounded once.
    static Doubles squareToDouble(Words w) {
        const int64_t s = int64_t(w);
        if (__builtin_expect(exactAsDouble(s), true)) {
            const double x = double(s);
            return x * x;
        }
        return wideSquare(s, false);
    }
    // d * |d|, the exact product rounded once; keeps the sign of d.
    static Doubles signedSquareToDouble(Words w) {
        const int64_t d = int64_t(w);
        if (__builtin_expect(exactAsDouble(d), true)) {
            const double x = double(d);
            return x * std::fabs(x);
        }
        return wideSquare(d, true);
    }

private:
    static bool exactAsDouble(int64_t v) {
        constexpr int64_t limit = int64_t(1) << 53;
        return v >= -limit && v <= limit;
    }
    // v * v, or v * |v| when signedSquare, formed exactly in 128 bits and
    // converted once.
    [[gnu::cold, gnu::noinline]] static double wideSquare(int64_t v, bool signedSquare) {
        __extension__ typedef __int128 Wide;
        const Wide wide = v;
        const Wide other = signedSquare && wide < 0 ? -wide : wide;
        return static_cast<double>(wide * other);
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_exact
