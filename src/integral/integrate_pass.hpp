// The integration passes over whole views, with the row stretches handed to
// a policy (Spans): ScalarSpans here, a vector one per target. The visiting
// order of the masked pass (row 0, then column 0, then the other rows left
// to right) is part of its contract: it decides which elements are left
// written when a bad mask byte stops the pass, and every policy keeps it.
#pragma once

#include <cassert>
#include <cstdint>

#include "integral/integrate_rows.hpp"
#include "frame/kernel_target.hpp"
#include "localthresh.h"
#include "ximg.h"

namespace localThresh_integration {
inline namespace LOCALTHRESH_KERNEL_TAG {

struct ScalarSpans {
    template <bool HasAbove>
    static void integrate(const IntegralRow& r, int32_t begin, int32_t end, RunningSums* run) {
        integrateSpan<HasAbove>(r, begin, end, run);
    }
    template <bool HasAbove>
    static bool integrateMasked(const IntegralRow& r, int32_t begin, int32_t end,
                                RunningSums* run) {
        return integrateMaskedSpan<HasAbove>(r, begin, end, run);
    }
};

// localThresh_integrateKernel's contract (integrate_kernels.hpp).
template <class Spans>
int32_t integratePass(const ximg_windowConst* source, const ximg_windowConst* sum,
                      const ximg_windowConst* sqsum) {
    const int32_t width = source->width;
    const int32_t height = source->height;
    assert(width >= 1 && height >= 1);
    for (int32_t y = 0; y < height; ++y) {
        const IntegralRow r{localThresh_writableRow<uint8_t>(*source, y),
                            nullptr,
                            y > 0 ? localThresh_writableRow<uint32_t>(*sum, y - 1) : nullptr,
                            y > 0 ? localThresh_writableRow<double>(*sqsum, y - 1) : nullptr,
                            nullptr,
                            localThresh_writableRow<uint32_t>(*sum, y),
                            localThresh_writableRow<double>(*sqsum, y),
                            nullptr};
        RunningSums run{};
        if (y == 0) {
            Spans::template integrate<false>(r, 0, width, &run);
        } else {
            Spans::template integrate<true>(r, 0, width, &run);
        }
    }
    return 0;
}

// localThresh_integrateMaskedKernel's contract (integrate_kernels.hpp).
template <class Spans>
int32_t integrateMaskedPass(const ximg_windowConst* source, const ximg_windowConst* mask,
                            const ximg_windowConst* sum, const ximg_windowConst* sqsum,
                            const ximg_windowConst* count) {
    const int32_t width = source->width;
    const int32_t height = source->height;
    assert(width >= 1 && height >= 1);
    const auto rowAt = [&](int32_t y) {
        return IntegralRow{localThresh_writableRow<uint8_t>(*source, y),       localThresh_writableRow<uint8_t>(*mask, y),
                           y > 0 ? localThresh_writableRow<uint32_t>(*sum, y - 1) : nullptr,
                           y > 0 ? localThresh_writableRow<double>(*sqsum, y - 1) : nullptr,
                           y > 0 ? localThresh_writableRow<uint32_t>(*count, y - 1) : nullptr,
                           localThresh_writableRow<uint32_t>(*sum, y),         localThresh_writableRow<double>(*sqsum, y),
                           localThresh_writableRow<uint32_t>(*count, y)};
    };
    // Row 0, left to right.
    {
        RunningSums run{};
        if (!Spans::template integrateMasked<false>(rowAt(0), 0, width, &run)) {
            return xip_localThresh_errBadMask;
        }
    }
    // Column 0, top to bottom.
    for (int32_t y = 1; y < height; ++y) {
        const IntegralRow r = rowAt(y);
        RunningSums c{};
        if (!addContribution(r.source[0], r.mask[0], &c)) {
            return xip_localThresh_errBadMask;
        }
        r.sum[0] = r.sumAbove[0] + c.value;
        r.sq[0] = r.sqAbove[0] + c.square;
        r.count[0] = r.countAbove[0] + c.count;
    }
    // Rows 1.., columns 1..: the running sums start from column 0's
    // contribution (already checked above).
    for (int32_t y = 1; y < height; ++y) {
        const IntegralRow r = rowAt(y);
        RunningSums run{};
        addContribution(r.source[0], r.mask[0], &run);
        if (!Spans::template integrateMasked<true>(r, 1, width, &run)) {
            return xip_localThresh_errBadMask;
        }
    }
    return 0;
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_integration
