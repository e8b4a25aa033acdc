// Masked integration. The visiting order (row 0, then column 0, then the
// other rows) is part of the contract: it decides which elements are left
// written when a bad mask byte stops the pass.
#include <cassert>

#include "frame/view_access.hpp"
#include "integral/integrate_kernels.hpp"
#include "localthresh.h"

namespace {

// One pixel's share of the three integrals: nothing when excluded.
struct Contribution {
    uint32_t value;
    double square;
    uint32_t count;
};

// False for a mask byte that is neither 0 nor 255.
inline bool contributionOf(uint8_t pixel, uint8_t maskByte, Contribution* c) {
    if (maskByte == 255) {
        *c = Contribution{pixel, double(uint32_t{pixel} * pixel), 1};
        return true;
    }
    *c = Contribution{0, 0.0, 0};
    return maskByte == 0;
}

}  // namespace

int32_t localThresh_integrateMaskedKernel(const ximg_windowConst* source,
                                          const ximg_windowConst* mask,
                                          const ximg_windowConst* sum,
                                          const ximg_windowConst* sqsum,
                                          const ximg_windowConst* count) {
    const int32_t width = source->width;
    const int32_t height = source->height;
    assert(width >= 1 && height >= 1);
    Contribution c{};

    // Row 0, left to right.
    {
        const uint8_t* src = localThresh_row<uint8_t>(*source, 0);
        const uint8_t* m = localThresh_row<uint8_t>(*mask, 0);
        uint32_t* s = localThresh_writableRow<uint32_t>(*sum, 0);
        double* q = localThresh_writableRow<double>(*sqsum, 0);
        uint32_t* n = localThresh_writableRow<uint32_t>(*count, 0);
        Contribution running{0, 0.0, 0};
        for (int32_t x = 0; x < width; ++x) {
            if (!contributionOf(src[x], m[x], &c)) {
                return xip_localThresh_errBadMask;
            }
            running.value += c.value;
            running.square += c.square;
            running.count += c.count;
            s[x] = running.value;
            q[x] = running.square;
            n[x] = running.count;
        }
    }
    // Column 0, top to bottom.
    for (int32_t y = 1; y < height; ++y) {
        if (!contributionOf(localThresh_row<uint8_t>(*source, y)[0],
                            localThresh_row<uint8_t>(*mask, y)[0], &c)) {
            return xip_localThresh_errBadMask;
        }
        localThresh_writableRow<uint32_t>(*sum, y)[0] =
            localThresh_row<uint32_t>(*sum, y - 1)[0] + c.value;
        localThresh_writableRow<double>(*sqsum, y)[0] =
            localThresh_row<double>(*sqsum, y - 1)[0] + c.square;
        localThresh_writableRow<uint32_t>(*count, y)[0] =
            localThresh_row<uint32_t>(*count, y - 1)[0] + c.count;
    }
    // Rows 1.., columns 1..: the element above plus the row's running sums,
    // which start from column 0's contribution (already checked above).
    for (int32_t y = 1; y < height; ++y) {
        const uint8_t* src = localThresh_row<uint8_t>(*source, y);
        const uint8_t* m = localThresh_row<uint8_t>(*mask, y);
        const uint32_t* sAbove = localThresh_row<uint32_t>(*sum, y - 1);
        const double* qAbove = localThresh_row<double>(*sqsum, y - 1);
        const uint32_t* nAbove = localThresh_row<uint32_t>(*count, y - 1);
        uint32_t* s = localThresh_writableRow<uint32_t>(*sum, y);
        double* q = localThresh_writableRow<double>(*sqsum, y);
        uint32_t* n = localThresh_writableRow<uint32_t>(*count, y);
        Contribution running{};
        contributionOf(src[0], m[0], &running);
        for (int32_t x = 1; x < width; ++x) {
            if (!contributionOf(src[x], m[x], &c)) {
                return xip_localThresh_errBadMask;
            }
            running.value += c.value;
            running.square += c.square;
            running.count += c.count;
            s[x] = sAbove[x] + running.value;
            q[x] = running.square + qAbove[x];
            n[x] = nAbove[x] + running.count;
        }
    }
    return 0;
}
