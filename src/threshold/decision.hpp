// The per-pixel decision of the threshold kernels, from a neighbourhood's
// window sum S, square sum Q and pixel count n. Every double operation is
// rounded in the order written here: pixels that lie on their threshold are
// decided by it, so a vector version must mirror these steps one by one
// (and the build forbids contraction into fused multiply-adds).
#pragma once

#include <cmath>
#include <cstdint>

#include "frame/kernel_target.hpp"

inline namespace LOCALTHRESH_KERNEL_TAG {

// mean = S / n; var = (Q - S * mean) / (n - 1); s = sqrt(var). A one-pixel
// neighbourhood (0 / 0) or a var made negative by rounding gives s = NaN,
// which each formula turns into a defined outcome.
struct localThreshMoments {
    double mean;
    double deviation;
};

inline localThreshMoments localThresh_moments(double S, double Q, double n) {
    const double mean = S / n;
    const double product = S * mean;
    const double var = (Q - product) / (n - 1.0);
    return localThreshMoments{mean, std::sqrt(var)};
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
// constant raised() (+minOffset for k >= 0, else -minOffset) where off >= 0,
// and -minOffset elsewhere (negative or NaN): one select, as before.
struct localThreshNiblack {
    double k;
    double minOffset;

    // The replacement of an off >= 0 that is smaller than minOffset.
    double raised() const { return k >= 0.0 ? minOffset : -minOffset; }

    double threshold(double S, double Q, double n) const {
        const localThreshMoments m = localThresh_moments(S, Q, n);
        double off = m.deviation * k;
        if (!(std::fabs(off) >= minOffset)) {
            off = off >= 0.0 ? raised() : -minOffset;
        }
        return off + m.mean;
    }
};

// Sauvola: T = ((s / 128 - 1) * k + 1) * mean, the division by the dynamic
// range 128 being the exact multiplication by 2^-7. A NaN s gives a NaN T,
// which no pixel reaches.
struct localThreshSauvola {
    double k;

    double threshold(double S, double Q, double n) const {
        const localThreshMoments m = localThresh_moments(S, Q, n);
        double t = m.deviation * 0.0078125;
        t = t - 1.0;
        t = t * k;
        t = t + 1.0;
        return t * m.mean;
    }
};

// The output bytes and the comparison with the threshold. Formula is
// localThreshNiblack or localThreshSauvola; Masked selects the mask tests.
template <class Formula, bool Masked>
struct localThreshDecision {
    static constexpr bool masked = Masked;

    Formula formula;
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
        // A select by mask rather than a branch: which side of its threshold
        // a pixel lies on follows the page's strokes, which no predictor
        // guesses well.
        const uint8_t above = uint8_t(-int32_t(double(src) >= T));  // all ones or zero
        return uint8_t((highValue & above) | (lowValue & ~above));
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
