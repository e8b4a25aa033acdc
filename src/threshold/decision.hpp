// The per-pixel decision of the threshold kernels, from a neighbourhood's
// window sum S, square sum Q and pixel count n. Every double operation is
// rounded in the order written here: pixels that lie on their threshold are
// decided by it, so the order is part of the result (and the build forbids
// contraction into fused multiply-adds). Every target runs this one source.
#pragma once

#include <cstdint>

#include "frame/kernel_target.hpp"
#include "frame/lanes_scalar.hpp"

inline namespace LOCALTHRESH_KERNEL_TAG {

// The formulas are written once over a lane type L (frame/lanes_scalar.hpp
// for the scalar kernels, frame/lanes_<target>.hpp for the vector ones):
// each name is one IEEE operation lane by lane, so every target computes
// the same doubles.

// mean = S / n; var = (Q - S * mean) / (n - 1); s = sqrt(var). A one-pixel
// neighbourhood (0 / 0) or a var made negative by rounding gives s = NaN,
// which each formula turns into a defined outcome.
template <class L>
struct localThreshMoments {
    typename L::Doubles mean;
    typename L::Doubles deviation;
};

template <class L>
localThreshMoments<L> localThresh_moments(typename L::Doubles S, typename L::Doubles Q,
                                          typename L::Doubles n) {
    const typename L::Doubles mean = L::div(S, n);
    const typename L::Doubles product = L::mul(S, mean);
    const typename L::Doubles var = L::div(L::sub(Q, product), L::sub(n, L::doubles(1.0)));
    return localThreshMoments<L>{mean, L::sqrt(var)};
}

// Niblack: T = off + mean, off = s * k, where an offset smaller in size than
// minOffset becomes +minOffset or -minOffset. A positive off becomes
// +minOffset, a negative or NaN one -minOffset, and a zero off (a flat
// neighbourhood, of either sign) takes its sign from k: +minOffset for
// k >= 0 (-0.0 included), -minOffset for k < 0, as the direct kernels
// decide. Taking it from the zero's own sign would give k < 0 the offset
// +minOffset on flat paper and paint it black.
//
// Since s is never negative (or is NaN), a k < 0 never gives a positive off,
// and a k >= 0 never a negative one. So the replacement is the one per-call
// constant raised (+minOffset for k >= 0, else -minOffset) where off >= 0,
// and -minOffset elsewhere (negative or NaN): one select.
template <class L>
struct localThreshNiblack {
    using D = typename L::Doubles;
    D k;
    D minOffset;
    D raised;   // the replacement of an off >= 0 smaller than minOffset
    D lowered;  // -minOffset

    static localThreshNiblack make(double k, double minOffset) {
        return localThreshNiblack{L::doubles(k), L::doubles(minOffset),
                                  L::doubles(k >= 0.0 ? minOffset : -minOffset),
                                  L::doubles(-minOffset)};
    }
    // The one-lane form's constants in every lane.
    template <class One>
    static localThreshNiblack spread(const localThreshNiblack<One>& f) {
        return localThreshNiblack{L::doubles(f.k), L::doubles(f.minOffset), L::doubles(f.raised),
                                  L::doubles(f.lowered)};
    }

    D threshold(D S, D Q, D n) const {
        const localThreshMoments<L> m = localThresh_moments<L>(S, Q, n);
        const D off = L::mul(m.deviation, k);
        // !(|off| >= minOffset) replaces off; NaN fails both tests.
        const D kept = localThresh_lanes::selectRarely<L>(
            L::greaterEqual(L::abs(off), minOffset), off,
            [&] { return L::select(L::greaterEqual(off, L::doubles(0.0)), raised, lowered); });
        return L::add(kept, m.mean);
    }
};

// Sauvola: T = ((s / 128 - 1) * k + 1) * mean, the division by the dynamic
// range 128 being the exact multiplication by 2^-7. A NaN s gives a NaN T,
// which no pixel reaches.
template <class L>
struct localThreshSauvola {
    using D = typename L::Doubles;
    D k;

    static localThreshSauvola make(double k) { return localThreshSauvola{L::doubles(k)}; }
    template <class One>
    static localThreshSauvola spread(const localThreshSauvola<One>& f) {
        return localThreshSauvola{L::doubles(f.k)};
    }

    D threshold(D S, D Q, D n) const {
        const localThreshMoments<L> m = localThresh_moments<L>(S, Q, n);
        D t = L::mul(m.deviation, L::doubles(0.0078125));
        t = L::sub(t, L::doubles(1.0));
        t = L::mul(t, k);
        t = L::add(t, L::doubles(1.0));
        return L::mul(t, m.mean);
    }
};

// highValue where src >= T, lowValue elsewhere (a NaN T included), lane by
// lane; src and T as doubles, the bytes as words.
template <class L>
typename L::Words localThresh_outcome(typename L::Doubles src, typename L::Doubles T,
                                      typename L::Words high, typename L::Words low) {
    return L::select(L::narrow(L::greaterEqual(src, T)), high, low);
}

// The output bytes and the comparison with the threshold, in the one-lane
// form. Formula is localThreshNiblack or localThreshSauvola; Masked selects
// the mask tests.
template <template <class> class Formula, bool Masked>
struct localThreshDecision {
    static constexpr bool masked = Masked;
    // The formula in the lanes of L (for a vector form of decide).
    template <class L>
    using FormulaIn = Formula<L>;

    Formula<localThresh_lanes::OneLane> formula;
    uint8_t highValue;
    uint8_t lowValue;
    uint8_t maskedOutValue;

    // Unmasked: n is the clipped neighbourhood's area. Masked: a pixel the
    // mask excludes (any byte but 255) gets maskedOutValue; a neighbourhood
    // of at most one mask pixel gets lowValue without arithmetic; otherwise
    // n is the mask-pixel count. S is the modular 32-bit window sum read as
    // unsigned: exact for every neighbourhood of up to 16,843,009 pixels
    // (255 * 16,843,009 = 2^32 - 1), the most a 32-bit sum image represents.
    uint8_t decide(uint8_t src, uint8_t mask, uint32_t S, double Q, uint32_t count,
                   double area) const {
        double n = area;
        if constexpr (Masked) {
            if (mask != 255) {
                return maskedOutValue;
            }
            if (count <= 1) {
                return lowValue;
            }
            n = double(count);
        }
        const double T = formula.threshold(double(S), Q, n);
        return uint8_t(localThresh_outcome<localThresh_lanes::OneLane>(double(src), T, highValue,
                                                                         lowValue));
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
