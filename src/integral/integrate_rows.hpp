// One stretch of an integral-image row, element by element: the scalar
// kernels' loops, and the tails of the vector ones.
#pragma once

#include <cstdint>

#include "frame/kernel_target.hpp"
#include "frame/view_access.hpp"
#include "ximg.h"

namespace localThresh_integration {
inline namespace LOCALTHRESH_KERNEL_TAG {

// The sums of a row up to the current column. value wraps modulo 2^32 by
// design; square stays an exact integer (see integrate_kernels.hpp).
struct RunningSums {
    uint32_t value = 0;
    double square = 0.0;
    uint32_t count = 0;
};

// The rows one pass reads and writes. The rows above are null in row 0.
struct IntegralRow {
    const uint8_t* source;
    const uint8_t* mask;  // masked work only
    const uint32_t* sumAbove;
    const double* sqAbove;
    const uint32_t* countAbove;
    uint32_t* sum;
    double* sq;
    uint32_t* count;
};

// Columns begin .. end - 1: the running sums plus the element above (when
// HasAbove).
template <bool HasAbove>
inline void integrateSpan(const IntegralRow& r, int32_t begin, int32_t end, RunningSums* run) {
    for (int32_t x = begin; x < end; ++x) {
        const uint32_t p = r.source[x];
        run->value += p;
        run->square += double(p * p);
        r.sum[x] = HasAbove ? r.sumAbove[x] + run->value : run->value;
        r.sq[x] = HasAbove ? run->square + r.sqAbove[x] : run->square;
    }
}

// False for a mask byte that is neither 0 nor 255; 255 adds the pixel.
inline bool addContribution(uint8_t pixel, uint8_t maskByte, RunningSums* run) {
    if (maskByte == 255) {
        run->value += pixel;
        run->square += double(uint32_t{pixel} * pixel);
        run->count += 1;
        return true;
    }
    return maskByte == 0;
}

// As integrateSpan over the mask's 255 pixels, with the count. Returns false
// at the first bad mask byte, the elements before it written, it and the
// rest untouched.
template <bool HasAbove>
inline bool integrateMaskedSpan(const IntegralRow& r, int32_t begin, int32_t end,
                                RunningSums* run) {
    for (int32_t x = begin; x < end; ++x) {
        if (!addContribution(r.source[x], r.mask[x], run)) {
            return false;
        }
        r.sum[x] = HasAbove ? r.sumAbove[x] + run->value : run->value;
        r.sq[x] = HasAbove ? run->square + r.sqAbove[x] : run->square;
        r.count[x] = HasAbove ? r.countAbove[x] + run->count : run->count;
    }
    return true;
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_integration
