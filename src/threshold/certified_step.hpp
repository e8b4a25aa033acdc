// The certified step policy of the vector stretches (vector_stretches.hpp):
// V::count pixels decided by the certified decision
// (certified/integral_decision.hpp), without a division or a square root,
// each lane it leaves unsure (outside its premises, or too near its
// threshold) by the exact steps of decision.hpp in the one-lane form. The
// statistics are VectorStep's, so the bytes are those of the exact kernels.
//
// Only for calls the certified decision covers (coversIntegral), which the
// dispatch (dispatch.cpp) checks; the kernels below run it.
#pragma once

#include <cstdint>

#include "certified/integral_decision.hpp"
#include "frame/kernel_target.hpp"
#include "threshold/decision.hpp"
#include "threshold/kernels_body.hpp"
#include "threshold/vector_stretches.hpp"

namespace localThresh_traversal {
inline namespace LOCALTHRESH_KERNEL_TAG {

// The certified verdicts of the decision's formula in lanes V.
template <class V, class Formula, bool Offset, bool Positive>
struct CertifiedVerdicts;

template <class V, bool Offset, bool Positive>
struct CertifiedVerdicts<V, localThreshNiblack<localThresh_lanes::OneLane>, Offset, Positive> {
    using Type = localThresh_certified::IntegralNiblack<V, Offset, Positive>;
    static Type make(const localThreshNiblack<localThresh_lanes::OneLane>& f) {
        return Type(f.k, int32_t(f.minOffset));
    }
};

template <class V, bool Offset, bool Positive>
struct CertifiedVerdicts<V, localThreshSauvola<localThresh_lanes::OneLane>, Offset, Positive> {
    using Type = localThresh_certified::IntegralSauvola<V, Positive>;
    static Type make(const localThreshSauvola<localThresh_lanes::OneLane>& f) { return Type(f.k); }
};

// Offset: whether Niblack's minimum-offset test is made (minOffset > 0),
// which Sauvola ignores; Positive: whether k > 0 (else k < 0).
template <bool Offset, bool Positive>
struct CertifiedSteps {
    template <class V, class Decision>
    struct Step {
        using Words = typename V::Words;
        using Doubles = typename V::Doubles;
        using DoubleMask = typename V::DoubleMask;
        using Verdicts = CertifiedVerdicts<V, decltype(Decision::formula), Offset, Positive>;

        const Decision& decision;
        typename Verdicts::Type verdicts;
        Words high, low, maskedOut;

        explicit Step(const Decision& d)
            : decision(d), verdicts(Verdicts::make(d.formula)), high(V::words(d.highValue)),
              low(V::words(d.lowValue)), maskedOut(V::words(d.maskedOutValue)) {}

        // As VectorStep::decide.
        template <class Top>
        [[gnu::always_inline]] void decide(const Rows& r, int32_t x, const VectorCorner<V>& br, const VectorCorner<V>& bl,
                    const VectorCorner<V>& tr, const VectorCorner<V>& tl, Doubles area) const {
            const VectorStats<V> w = windowStats<V, Decision::masked, Top>(br, bl, tr, tl);
            Doubles n = area;
            // The lanes whose verdict is used: every lane unmasked; under a
            // mask, included pixels of more than one included neighbour.
            DoubleMask wanted = V::all(true);
            typename V::WordMask alone{}, included{};
            if constexpr (Decision::masked) {
                n = V::toDoubles(w.count);
                alone = V::atMostOne(w.count);
                included = V::equal(V::loadBytes(r.mask + x), V::words(255));
                wanted = V::butNot(V::widen(included), V::widen(alone));
            }
            const Doubles S = V::toDoubles(w.S);
            const Doubles Q = w.Q;
            const Doubles p = V::toDoubles(V::loadBytes(r.source + x));
            const localThresh_certified::IntegralStats<V, Decision::masked> st(S, Q, n, p);
            const Step* self = this;
            const DoubleMask isHigh = localThresh_certified::resolveLanes<V>(
                verdicts.decide(st), wanted,
                [self, S, Q, n, p](int32_t lane) { return self->exactLane(S, Q, n, p, lane); });
            Words out = V::select(V::narrow(isHigh), high, low);
            if constexpr (Decision::masked) {
                out = V::select(alone, low, out);
                out = V::select(included, out, maskedOut);
            }
            V::storeBytes(r.destination + x, out);
        }

        // The exact steps' verdict for one lane (decision.hpp, one lane).
        bool exactLane(Doubles S, Doubles Q, Doubles n, Doubles p, int32_t lane) const {
            double sums[V::count], squares[V::count], counts[V::count], pixels[V::count];
            V::storeDoubles(sums, S);
            V::storeDoubles(squares, Q);
            V::storeDoubles(counts, n);
            V::storeDoubles(pixels, p);
            const double T = decision.formula.threshold(sums[lane], squares[lane], counts[lane]);
            return pixels[lane] >= T;
        }
    };
};

template <class V, bool Offset, bool Positive>
using CertifiedStretches = VectorStretches<V, CertifiedSteps<Offset, Positive>::template Step>;

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_traversal

inline namespace LOCALTHRESH_KERNEL_TAG {

// The certified kernels of lanes V, with the contract of
// localThresh_niblackKernel / localThresh_sauvolaKernel for the calls the
// certified decision covers.
template <class V>
int32_t localThresh_certifiedNiblack(const localThreshArgs* args) {
    using localThresh_traversal::CertifiedStretches;
    const bool positive = args->params->k > 0;
    if (args->params->minOffset > 0) {
        return positive ? localThresh_niblackWith<CertifiedStretches<V, true, true>>(args)
                        : localThresh_niblackWith<CertifiedStretches<V, true, false>>(args);
    }
    return positive ? localThresh_niblackWith<CertifiedStretches<V, false, true>>(args)
                    : localThresh_niblackWith<CertifiedStretches<V, false, false>>(args);
}

template <class V>
int32_t localThresh_certifiedSauvola(const localThreshArgs* args) {
    using localThresh_traversal::CertifiedStretches;
    return args->params->k > 0 ? localThresh_sauvolaWith<CertifiedStretches<V, false, true>>(args)
                               : localThresh_sauvolaWith<CertifiedStretches<V, false, false>>(args);
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
