// The integration passes over whole views, with the row stretches handed to
// a policy (Spans): ScalarSpans here, a vector one per target. The visiting
// order of the masked pass (row 0, then column 0, then the other rows left
// to right) is part of its contract: it decides which elements are left
// written when a bad mask byte stops the pass, and every policy keeps it.
#pragma once

#include <cassert>
#include <cstdint>

#include "integral/integrate_kernels.hpp"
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

// The rows of one strip (integrate_kernels.hpp), each whole and left to
// right: the first from strip.above (none when it is null), every later one
// from the row before it. Requires a mask of 0 and 255 only in masked work,
// so that every element is the exact sum whatever the visiting order (the
// order of the single pass matters only where a bad byte stops it).
// Returns 0, or errBadMask should a bad byte be met after all.
template <class Spans, bool Masked>
int32_t integrateStripPass(const localThreshIntegralStrip& strip) {
    const int32_t width = strip.source->width;
    assert(width >= 1 && strip.rows >= 1);
    for (int32_t y = strip.first; y < strip.first + strip.rows; ++y) {
        const bool firstRow = y == strip.first;
        IntegralRow r{localThresh_writableRow<uint8_t>(*strip.source, y),
                      nullptr,
                      firstRow ? strip.above.sum
                               : localThresh_writableRow<uint32_t>(*strip.sum, y - 1),
                      firstRow ? strip.above.sq : localThresh_writableRow<double>(*strip.sqsum, y - 1),
                      nullptr,
                      localThresh_writableRow<uint32_t>(*strip.sum, y),
                      localThresh_writableRow<double>(*strip.sqsum, y),
                      nullptr};
        if constexpr (Masked) {
            r.mask = localThresh_writableRow<uint8_t>(*strip.mask, y);
            r.countAbove = firstRow ? strip.above.count
                                    : localThresh_writableRow<uint32_t>(*strip.count, y - 1);
            r.count = localThresh_writableRow<uint32_t>(*strip.count, y);
        }
        RunningSums run{};
        bool good = true;
        if (r.sumAbove == nullptr) {
            good = Masked ? Spans::template integrateMasked<false>(r, 0, width, &run)
                          : (Spans::template integrate<false>(r, 0, width, &run), true);
        } else {
            good = Masked ? Spans::template integrateMasked<true>(r, 0, width, &run)
                          : (Spans::template integrate<true>(r, 0, width, &run), true);
        }
        if (!good) {
            return xip_localThresh_errBadMask;
        }
    }
    return 0;
}

// Adds the strip's rows to totals (zero-filled before the first call),
// column by column, only the mask's 255 pixels in masked work. Written as
// plain loops over independent columns, for the compiler to widen per
// target; every total is exact (see threaded_integration.cpp). Returns 0,
// or errBadMask when a mask byte of a row is neither 0 nor 255 (the rows
// up to it added).
template <bool Masked>
int32_t addColumnsPass(const localThreshIntegralStrip& strip, const localThreshColumnTotals& totals) {
    const int32_t width = strip.source->width;
    for (int32_t y = strip.first; y < strip.first + strip.rows; ++y) {
        const uint8_t* source = localThresh_row<uint8_t>(*strip.source, y);
        if constexpr (!Masked) {
            for (int32_t x = 0; x < width; ++x) {
                const int32_t p = source[x];
                totals.value[x] += uint32_t(p);
                totals.square[x] += double(p * p);
            }
        } else {
            const uint8_t* mask = localThresh_row<uint8_t>(*strip.mask, y);
            uint32_t unknown = 0;  // not 0 where some byte is neither 0 nor 255
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t m = mask[x];
                const int32_t included = m == 255 ? 1 : 0;
                const int32_t p = source[x] * included;
                unknown |= uint32_t(uint8_t(m + 1) > 1);
                totals.value[x] += uint32_t(p);
                totals.square[x] += double(p * p);
                totals.count[x] += uint32_t(included);
            }
            if (unknown != 0) {
                return xip_localThresh_errBadMask;
            }
        }
    }
    return 0;
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_integration
