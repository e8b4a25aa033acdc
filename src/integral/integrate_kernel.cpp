#include <cassert>

#include "frame/view_access.hpp"
#include "integral/integrate_kernels.hpp"

int32_t localThresh_integrateKernel(const ximg_windowConst* source, const ximg_windowConst* sum,
                                    const ximg_windowConst* sqsum) {
    const int32_t width = source->width;
    const int32_t height = source->height;
    assert(width >= 1 && height >= 1);

    // Row 0: plain running sums.
    {
        const uint8_t* src = localThresh_row<uint8_t>(*source, 0);
        uint32_t* s = localThresh_writableRow<uint32_t>(*sum, 0);
        double* q = localThresh_writableRow<double>(*sqsum, 0);
        uint32_t runningSum = 0;
        double runningSquares = 0.0;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = src[x];
            runningSum += p;
            runningSquares += double(p * p);
            s[x] = runningSum;
            q[x] = runningSquares;
        }
    }
    // Rows 1..: the element above plus the row's running sum up to x.
    for (int32_t y = 1; y < height; ++y) {
        const uint8_t* src = localThresh_row<uint8_t>(*source, y);
        const uint32_t* sAbove = localThresh_row<uint32_t>(*sum, y - 1);
        const double* qAbove = localThresh_row<double>(*sqsum, y - 1);
        uint32_t* s = localThresh_writableRow<uint32_t>(*sum, y);
        double* q = localThresh_writableRow<double>(*sqsum, y);
        uint32_t rowSum = 0;
        double rowSquares = 0.0;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = src[x];
            rowSum += p;  // wraps modulo 2^32 by design
            rowSquares += double(p * p);
            s[x] = sAbove[x] + rowSum;
            q[x] = rowSquares + qAbove[x];
        }
    }
    return 0;
}
