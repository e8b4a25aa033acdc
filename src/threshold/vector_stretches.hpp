// Every stretch of a row, V::count pixels per step, for the traversal
// (traversal.hpp). V is a lanes type (frame/lanes_avx2.hpp, lanes_avx512.hpp);
// this one body serves every vector target.
//
// Same bytes as ScalarStretches: each lane runs the formulas of decision.hpp
// (written once over the lanes) with the same operands, and the
// comparisons keep the scalar NaN behaviour (ordered >=, false for NaN). The 32-bit
// sums are modular in both, and their conversions to double exact in both.
// The edge stretches take the per-row constant corners as broadcasts, so
// their chains are the scalar ones term for term. Lanes whose result the
// scalar code never computes (masked-out pixels, neighbourhoods of at most
// one mask pixel) compute anyway and are then replaced; their NaN or
// infinity reaches no output.
#pragma once

#include <cstdint>

#include "threshold/decision.hpp"
#include "frame/kernel_target.hpp"
#include "threshold/traversal.hpp"

namespace localThresh_traversal {
inline namespace LOCALTHRESH_KERNEL_TAG {

// One corner of the neighbourhood in every integral view, per lane.
template <class V>
struct VectorCorner {
    typename V::Words sum;
    typename V::Doubles sq;
    typename V::Words count;  // masked work only
};

template <class V>
VectorCorner<V> broadcast(const Corner& c) {
    return VectorCorner<V>{V::words(c.sum), V::doubles(c.sq), V::words(c.count)};
}

// The corners at columns x .. x + V::count - 1 of the bottom row.
template <class V, bool Masked>
VectorCorner<V> bottomLanes(const Rows& r, int32_t x) {
    VectorCorner<V> c{V::loadWords(r.sumBottom + x), V::loadDoubles(r.sqBottom + x), {}};
    if constexpr (Masked) {
        c.count = V::loadWords(r.countBottom + x);
    }
    return c;
}

// As bottomLanes in the row above, only for the views that read it (Top).
template <class V, bool Masked, class Top>
VectorCorner<V> topLanes(const Rows& r, int32_t x) {
    VectorCorner<V> c{};
    if constexpr (Top::sum) {
        c.sum = V::loadWords(r.sumTop + x);
    }
    if constexpr (Top::sq) {
        c.sq = V::loadDoubles(r.sqTop + x);
    }
    if constexpr (Masked && Top::count) {
        c.count = V::loadWords(r.countTop + x);
    }
    return c;
}

// Fetches columns x .. x + V::count - 1 of the integral rows the next
// destination row reads (Rows::ahead) into the cache, a whole row before
// they are read. Each integral element comes from memory when it is first
// read as a bottom row and again, for a window taller than the cache
// holds rows, as the row above the window; the hardware prefetchers follow
// neither in time once a wide window splits each row's reads into the
// stretches' separate runs of columns. A fetch changes no value, and one
// per step of every stretch covers every line of each row. The hint asks
// for the outer caches only: a row ahead is more than the first level
// holds, and filling it there evicted lines the current row still reads.
template <bool Masked>
inline void fetchAhead(const Rows& r, int32_t x) {
    constexpr int read = 0, outerCaches = 2;  // x86: prefetcht1
    __builtin_prefetch(r.ahead.sumBottom + x, read, outerCaches);
    __builtin_prefetch(r.ahead.sqBottom + x, read, outerCaches);
    __builtin_prefetch(r.ahead.sumTop + x, read, outerCaches);
    __builtin_prefetch(r.ahead.sqTop + x, read, outerCaches);
    if constexpr (Masked) {
        __builtin_prefetch(r.ahead.countBottom + x, read, outerCaches);
        __builtin_prefetch(r.ahead.countTop + x, read, outerCaches);
    }
}

// The window statistics of V::count pixels from their four corners, as
// decidePixel forms them lane by lane: the window sum S and (masked) the
// count modulo 2^32, the square sum Q in the chain's order.
template <class V>
struct VectorStats {
    typename V::Words S;
    typename V::Doubles Q;
    typename V::Words count;  // masked work only
};

template <class V, bool Masked, class Top>
VectorStats<V> windowStats(const VectorCorner<V>& br, const VectorCorner<V>& bl,
                           const VectorCorner<V>& tr, const VectorCorner<V>& tl) {
    VectorStats<V> w{V::sub(br.sum, bl.sum), V::sub(br.sq, bl.sq), {}};
    if constexpr (Top::sum) {
        w.S = V::add(V::sub(w.S, tr.sum), tl.sum);
    }
    if constexpr (Top::sq) {
        w.Q = V::add(V::sub(w.Q, tr.sq), tl.sq);
    }
    if constexpr (Masked) {
        w.count = V::sub(br.count, bl.count);
        if constexpr (Top::count) {
            w.count = V::add(V::sub(w.count, tr.count), tl.count);
        }
    }
    return w;
}

// The decision of V::count pixels, with the per-call constants: the exact
// steps of decision.hpp in every lane. (A step policy of VectorStretches;
// certified_step.hpp holds the other.)
template <class V, class Decision>
struct VectorStep {
    using Words = typename V::Words;
    using Doubles = typename V::Doubles;

    using Formula = typename Decision::template FormulaIn<V>;
    Formula formula;
    Words high, low, maskedOut;

    explicit VectorStep(const Decision& d)
        : formula(Formula::spread(d.formula)), high(V::words(d.highValue)), low(V::words(d.lowValue)),
          maskedOut(V::words(d.maskedOutValue)) {}

    // Decides pixels x .. x + V::count - 1 from their four corners, as
    // decidePixel does lane by lane; area is the unmasked n (the clipped
    // neighbourhood's area, exact), unused in masked work.
    template <class Top>
    void decide(const Rows& r, int32_t x, const VectorCorner<V>& br, const VectorCorner<V>& bl,
                const VectorCorner<V>& tr, const VectorCorner<V>& tl, Doubles area) const {
        const VectorStats<V> w = windowStats<V, Decision::masked, Top>(br, bl, tr, tl);
        Doubles n = area;
        if constexpr (Decision::masked) {
            n = V::toDoubles(w.count);
        }
        const Doubles T = formula.threshold(V::toDoubles(w.S), w.Q, n);
        const Doubles src = V::toDoubles(V::loadBytes(r.source + x));
        Words out = localThresh_outcome<V>(src, T, high, low);
        if constexpr (Decision::masked) {
            out = V::select(V::atMostOne(w.count), low, out);
            out = V::select(V::equal(V::loadBytes(r.mask + x), V::words(255)), out, maskedOut);
        }
        V::storeBytes(r.destination + x, out);
    }
};

// The clipped neighbourhood's area per lane: columns (first + lane * step,
// an exact small integer) times the row count. The product of two exact
// doubles is the exact product correctly rounded, as is the scalar
// double(int64_t(columns) * rows), so both give the same double even where
// the area were beyond 2^53.
template <class V>
typename V::Doubles areaLanes(int32_t first, double step, int32_t rows) {
    const typename V::Doubles columns =
        V::add(V::doubles(double(first)), V::mul(V::lanes(), V::doubles(step)));
    return V::mul(columns, V::doubles(double(rows)));
}

// Step: how a step of V::count pixels is decided from its corners (the
// exact VectorStep, or a certified step, certified_step.hpp); constructed
// once per stretch from the decision, with decide<Top>(rows, x, br, bl, tr,
// tl, area) as VectorStep's.
template <class V, template <class, class> class Step = VectorStep>
struct VectorStretches {
    // Each as its ScalarStretches namesake: whole steps of V::count pixels
    // in vectors, the last columns (fewer than a step) by ScalarStretches.
    // Every load of a step stays inside the corner columns of its pixels,
    // so no view is read beyond what the scalar code reads.

    template <class Decision, class Top>
    static void left(const Decision& d, const Rows& r, int32_t begin, int32_t end, int32_t rx,
                     const Corner& bl, const Corner& tl) {
        constexpr bool masked = Decision::masked;
        const Step<V, Decision> step(d);
        const VectorCorner<V> blLanes = broadcast<V>(bl), tlLanes = broadcast<V>(tl);
        int32_t x = begin;
        for (; x <= end - V::count; x += V::count) {
            fetchAhead<masked>(r, x);
            const int32_t xr = x + rx;
            step.template decide<Top>(r, x, bottomLanes<V, masked>(r, xr), blLanes,
                                      topLanes<V, masked, Top>(r, xr), tlLanes,
                                      areaLanes<V>(xr + 1, 1.0, r.rowCount));
        }
        ScalarStretches::left<Decision, Top>(d, r, x, end, rx, bl, tl);
    }

    template <class Decision, class Top>
    static void middle(const Decision& d, const Rows& r, int32_t begin, int32_t end, int32_t rx) {
        constexpr bool masked = Decision::masked;
        const Step<V, Decision> step(d);
        // Exact: the area is at most W * H.
        const typename V::Doubles area = V::doubles(double(int64_t(2 * rx + 1) * r.rowCount));
        int32_t x = begin;
        for (; x <= end - V::count; x += V::count) {
            fetchAhead<masked>(r, x);
            const int32_t xl = x - rx - 1;
            const int32_t xr = x + rx;
            step.template decide<Top>(r, x, bottomLanes<V, masked>(r, xr),
                                      bottomLanes<V, masked>(r, xl),
                                      topLanes<V, masked, Top>(r, xr),
                                      topLanes<V, masked, Top>(r, xl), area);
        }
        ScalarStretches::middle<Decision, Top>(d, r, x, end, rx);
    }

    template <class Decision, class Top>
    static void right(const Decision& d, const Rows& r, int32_t begin, int32_t width, int32_t rx) {
        constexpr bool masked = Decision::masked;
        const Step<V, Decision> step(d);
        const VectorCorner<V> brLanes = broadcast<V>(bottomAt<masked>(r, width - 1));
        const VectorCorner<V> trLanes = broadcast<V>(topAt<masked, Top>(r, width - 1));
        int32_t x = begin;
        for (; x <= width - V::count; x += V::count) {
            fetchAhead<masked>(r, x);
            const int32_t xl = x - rx - 1;
            step.template decide<Top>(r, x, brLanes, bottomLanes<V, masked>(r, xl), trLanes,
                                      topLanes<V, masked, Top>(r, xl),
                                      areaLanes<V>(width - 1 - xl, -1.0, r.rowCount));
        }
        ScalarStretches::right<Decision, Top>(d, r, x, width, rx);
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_traversal
