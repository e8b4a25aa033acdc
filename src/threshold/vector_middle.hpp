// The middle stretch of a row, V::count pixels per step, for the traversal
// (traversal.hpp). V is a lanes type (avx2_lanes.hpp, avx512_lanes.hpp);
// this one body serves every vector target.
//
// Same bytes as ScalarMiddle: each lane performs the IEEE operations of
// decision.hpp in the same order, with the same operands, and the
// comparisons keep its NaN behaviour (ordered >=, false for NaN). The 32-bit
// sums are modular in both, and their conversions to double exact in both.
// Lanes whose result the scalar code never computes (masked-out pixels,
// neighbourhoods of at most one mask pixel) compute anyway and are then
// replaced; their NaN or infinity reaches no output.
#pragma once

#include <cstdint>

#include "threshold/decision.hpp"
#include "frame/kernel_target.hpp"
#include "threshold/traversal.hpp"

namespace localThresh_traversal {
inline namespace LOCALTHRESH_KERNEL_TAG {

template <class V, class Formula>
struct VectorFormula;

// localThreshNiblack::threshold, lane by lane.
template <class V>
struct VectorFormula<V, localThreshNiblack> {
    typename V::Doubles k, minOffset, negMinOffset;

    explicit VectorFormula(const localThreshNiblack& f)
        : k(V::doubles(f.k)), minOffset(V::doubles(f.minOffset)),
          negMinOffset(V::doubles(-f.minOffset)) {}

    typename V::Doubles threshold(typename V::Doubles S, typename V::Doubles Q,
                                  typename V::Doubles n) const {
        const typename V::Doubles mean = V::div(S, n);
        const typename V::Doubles product = V::mul(S, mean);
        const typename V::Doubles var =
            V::div(V::sub(Q, product), V::sub(n, V::doubles(1.0)));
        const typename V::Doubles off = V::mul(V::sqrt(var), k);
        // !(|off| >= minOffset) replaces off; NaN fails both tests.
        const typename V::Doubles replacement =
            V::select(V::greaterEqual(off, V::doubles(0.0)), minOffset, negMinOffset);
        const typename V::Doubles kept =
            V::select(V::greaterEqual(V::abs(off), minOffset), off, replacement);
        return V::add(kept, mean);
    }
};

// localThreshSauvola::threshold, lane by lane.
template <class V>
struct VectorFormula<V, localThreshSauvola> {
    typename V::Doubles k;

    explicit VectorFormula(const localThreshSauvola& f) : k(V::doubles(f.k)) {}

    typename V::Doubles threshold(typename V::Doubles S, typename V::Doubles Q,
                                  typename V::Doubles n) const {
        const typename V::Doubles mean = V::div(S, n);
        const typename V::Doubles product = V::mul(S, mean);
        const typename V::Doubles var =
            V::div(V::sub(Q, product), V::sub(n, V::doubles(1.0)));
        typename V::Doubles t = V::mul(V::sqrt(var), V::doubles(0.0078125));
        t = V::sub(t, V::doubles(1.0));
        t = V::mul(t, k);
        t = V::add(t, V::doubles(1.0));
        return V::mul(t, mean);
    }
};

template <class V>
struct VectorMiddle {
    // As ScalarMiddle::decide; whole steps of V::count pixels in vectors,
    // the last columns (fewer than a step) by ScalarMiddle. Every load of a
    // step stays inside the corner columns of its pixels, so no view is read
    // beyond what the scalar code reads.
    template <class Decision, class Top>
    static void decide(const Decision& d, const Rows& r, int32_t begin, int32_t end, int32_t rx) {
        using Words = typename V::Words;
        using Doubles = typename V::Doubles;
        constexpr bool masked = Decision::masked;
        const VectorFormula<V, decltype(d.formula)> formula(d.formula);
        const Words high = V::words(d.highValue);
        const Words low = V::words(d.lowValue);
        const Words maskedOut = V::words(d.maskedOutValue);
        // Unmasked n: the neighbourhood's area, exact (at most W * H).
        const Doubles area = V::doubles(double(int64_t(2 * rx + 1) * r.rowCount));

        int32_t x = begin;
        for (; x <= end - V::count; x += V::count) {
            const int32_t xl = x - rx - 1;
            const int32_t xr = x + rx;
            Words S = V::sub(V::loadWords(r.sumBottom + xr), V::loadWords(r.sumBottom + xl));
            if constexpr (Top::sum) {
                S = V::add(V::sub(S, V::loadWords(r.sumTop + xr)), V::loadWords(r.sumTop + xl));
            }
            Doubles Q = V::sub(V::loadDoubles(r.sqBottom + xr), V::loadDoubles(r.sqBottom + xl));
            if constexpr (Top::sq) {
                Q = V::add(V::sub(Q, V::loadDoubles(r.sqTop + xr)), V::loadDoubles(r.sqTop + xl));
            }
            Doubles n = area;
            Words count{};
            if constexpr (masked) {
                count = V::sub(V::loadWords(r.countBottom + xr), V::loadWords(r.countBottom + xl));
                if constexpr (Top::count) {
                    count = V::add(V::sub(count, V::loadWords(r.countTop + xr)),
                                   V::loadWords(r.countTop + xl));
                }
                n = V::toDoubles(count);
            }
            const Doubles T = formula.threshold(V::toDoubles(S), Q, n);
            const Doubles src = V::toDoubles(V::loadBytes(r.source + x));
            Words out = V::select(V::narrow(V::greaterEqual(src, T)), high, low);
            if constexpr (masked) {
                out = V::select(V::atMostOne(count), low, out);
                out = V::select(V::equal(V::loadBytes(r.mask + x), V::words(255)), out, maskedOut);
            }
            V::storeBytes(r.destination + x, out);
        }
        ScalarMiddle::decide<Decision, Top>(d, r, x, end, rx);
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_traversal
