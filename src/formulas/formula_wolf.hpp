// Wolf and Jolion's threshold.
//
// C. Wolf and J.-M. Jolion, "Extraction and recognition of artificial text
// in multimedia documents", Pattern Analysis and Applications 6(4):309-326,
// 2004 (after Wolf, Jolion and Chassaing, ICPR 2002):
//     T = (1 - k) * m + k * M + k * (s / R) * (m - M),
// m and s the neighbourhood's mean and standard deviation (the sample
// deviation here), M the least grey value of the image and R the largest
// deviation of any neighbourhood of the image; the authors take k = 0.5.
// "The image" is the binarized view: M is its least pixel (under a mask,
// least included pixel) and R the largest s among the neighbourhoods the
// decision uses (under a mask, those of included pixels with at least two
// included pixels). Both need every neighbourhood first: a first pass over
// the view gathers them (WolfImageStatistics), a second decides.
//
// Decided as T = m - k * (m - M) * (1 - s / R), multiplied by n:
//     E = d + (k * G) * (1 - sigma) >= 0,   G = S - n * M (exact, >= 0),
// sigma = sqrt(s^2 / R^2), where s^2 is the sampleVariance of the
// neighbourhood and R^2 the largest such double of the image, so that
// s^2 / R^2 <= 1 exactly (division is monotone) and 1 - sigma >= 0. An image
// without any spread (R = 0) has sigma = 0. The sum's sign is exact, so the
// only roundings are those of the product; a flat neighbourhood (d = 0,
// sigma = 0) is decided by the sign of k * G alone, exactly.
//
// Rounding distance: a pixel farther than 2^-48 * |k| * (m - M) grey levels
// from its exact threshold is decided exactly.
#pragma once

#include "formulas/window_moments.hpp"

namespace localThresh_formulas {
inline namespace LOCALTHRESH_KERNEL_TAG {

// What the first pass gathers; start from empty() and add every pixel.
struct WolfImageStatistics {
    double largestVariance;  // the largest sampleVariance of a deciding neighbourhood
    int32_t leastPixel;      // the least (included) pixel; 256 while none

    static WolfImageStatistics empty() { return WolfImageStatistics{0.0, 256}; }

    // A pixel (included, under a mask) whose neighbourhood takes part in
    // the decision.
    void addDeciding(const WindowMoments<OneLane>& m, int32_t pixel) {
        const double variance = sampleVariance<OneLane>(m);
        largestVariance = variance > largestVariance ? variance : largestVariance;
        addPixel(pixel);
    }
    // An included pixel that the decision does not reach (a neighbourhood of
    // one included pixel): it is still part of the image's grey values.
    void addPixel(int32_t pixel) { leastPixel = pixel < leastPixel ? pixel : leastPixel; }
};

template <class L>
struct Wolf {
    using D = typename L::Doubles;
    using M = typename L::DoubleMask;
    D k;
    D least;             // M
    D largestVariance;   // R^2
    M spreadInImage;     // R > 0

    // Requires statistics of at least one pixel.
    static Wolf make(double k, const WolfImageStatistics& image) {
        return Wolf{L::doubles(k), L::doubles(double(image.leastPixel)),
                    L::doubles(image.largestVariance > 0 ? image.largestVariance : 1.0),
                    L::all(image.largestVariance > 0)};
    }

    M high(const WindowMoments<L>& m) const {
        const D zero = L::doubles(0.0);
        const D ratio = L::div(sampleVariance<L>(m), largestVariance);
        const D sigma = L::select(spreadInImage, L::sqrt(ratio), zero);
        const D g = L::sub(m.sum, L::mul(m.count, least));
        D term = L::mul(k, g);
        term = L::mul(term, L::sub(L::doubles(1.0), sigma));
        return L::greaterEqual(L::add(m.distance, term), zero);
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_formulas
