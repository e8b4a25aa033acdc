// The body of one lane target's runner (certified_runs.hpp): groups of
// V::count pixels, the last group padded with copies of its first pixel.
#pragma once

#include <cstring>

#include "certified_runs.hpp"
#include "certified/certified_decision.hpp"
#include "certified/integral_decision.hpp"

namespace lt_certified {

template <class V>
using Verdict_ = localThresh_certified::Verdict<V>;

template <class V, bool Wide, class Decision>
void runWith(const Decision& decision, const Stats* pixels, std::size_t count, Verdict* out) {
    for (std::size_t i = 0; i < count; i += V::count) {
        int32_t n[V::count], s[V::count], q[V::count], p[V::count], d[V::count];
        float r[V::count];
        for (int32_t lane = 0; lane < V::count; ++lane) {
            const std::size_t at = i + std::size_t(lane);
            const Stats& st = pixels[at < count ? at : i];
            n[lane] = st.n;
            s[lane] = st.sum;
            q[lane] = int32_t(uint32_t(st.squareSum));
            p[lane] = st.pixel;
            d[lane] = st.n * st.pixel - st.sum;
            // R = Q - 2 p S + n p^2, exact, rounded once to float.
            r[lane] = float(st.squareSum + uint64_t(int64_t(st.pixel) * (int64_t(d[lane]) - st.sum)));
        }
        Verdict_<V> v;
        if constexpr (Wide) {
            typename V::Floats rf;
            std::memcpy(&rf, r, sizeof rf);
            v = decision.decideFrom(decision.counts(V::load(n)), V::load(s), V::load(d), rf);
        } else {
            v = decision.decide(V::load(n), V::load(s), V::load(q), V::load(p));
        }
        const uint32_t high = V::bits(v.high), unsure = V::bits(v.unsure);
        for (int32_t lane = 0; lane < V::count && i + std::size_t(lane) < count; ++lane) {
            out[i + std::size_t(lane)] = (unsure >> lane) & 1u ? Verdict::unsure
                                         : (high >> lane) & 1u ? Verdict::high
                                                               : Verdict::low;
        }
    }
}

template <class V, bool Wide = false>
void runLanes(const Call& call, const Stats* pixels, std::size_t count, Verdict* out) {
    namespace c = localThresh_certified;
    if (call.mode == 1) {
        return runWith<V, Wide>(c::Sauvola<V>(call.k, call.kk), pixels, count, out);
    }
    if (call.minOffset > 0) {
        return runWith<V, Wide>(c::Niblack<V, true>(call.k, call.kk, call.minOffset), pixels, count, out);
    }
    return runWith<V, Wide>(c::Niblack<V, false>(call.k, call.kk, call.minOffset), pixels, count, out);
}

// The integral road's decision over double lanes L, groups of L::count
// pixels, the last padded with copies of its first pixel; the counts are
// tested as a count view's (P3).
template <class L, class Decision>
void runIntegralWith(const Decision& decision, const IntegralInputs* pixels, std::size_t count, Verdict* out) {
    for (std::size_t i = 0; i < count; i += L::count) {
        double s[L::count], q[L::count], n[L::count], p[L::count];
        for (int32_t lane = 0; lane < L::count; ++lane) {
            const std::size_t at = i + std::size_t(lane);
            const IntegralInputs& st = pixels[at < count ? at : i];
            s[lane] = double(st.sum);
            q[lane] = st.squareSum;
            n[lane] = st.n;
            p[lane] = double(st.pixel);
        }
        const localThresh_certified::IntegralStats<L, true> stats(L::loadDoubles(s), L::loadDoubles(q),
                                                                  L::loadDoubles(n), L::loadDoubles(p));
        const localThresh_certified::IntegralVerdict<L> v = decision.decide(stats);
        const uint32_t high = L::bits(v.high), unsure = L::bits(v.unsure);
        for (int32_t lane = 0; lane < L::count && i + std::size_t(lane) < count; ++lane) {
            out[i + std::size_t(lane)] = (unsure >> lane) & 1u ? Verdict::unsure
                                         : (high >> lane) & 1u ? Verdict::high
                                                               : Verdict::low;
        }
    }
}

template <class L>
void runIntegralLanes(const Call& call, const IntegralInputs* pixels, std::size_t count, Verdict* out) {
    namespace c = localThresh_certified;
    const bool positive = call.k > 0;
    if (call.mode == 1) {
        return positive ? runIntegralWith<L>(c::IntegralSauvola<L, true>(call.k), pixels, count, out)
                        : runIntegralWith<L>(c::IntegralSauvola<L, false>(call.k), pixels, count, out);
    }
    if (call.minOffset > 0) {
        return positive
                   ? runIntegralWith<L>(c::IntegralNiblack<L, true, true>(call.k, call.minOffset), pixels, count, out)
                   : runIntegralWith<L>(c::IntegralNiblack<L, true, false>(call.k, call.minOffset), pixels, count, out);
    }
    return positive
               ? runIntegralWith<L>(c::IntegralNiblack<L, false, true>(call.k, call.minOffset), pixels, count, out)
               : runIntegralWith<L>(c::IntegralNiblack<L, false, false>(call.k, call.minOffset), pixels, count, out);
}

}  // namespace lt_certified
