// The scalar direct kernels, unmasked and masked: the reference and the
// fallback of every vector target.
#include <cassert>

#include "direct/column_window.hpp"
#include "direct/direct_decision.hpp"
#include "direct/direct_kernels.hpp"
#include "direct/direct_scratch.hpp"
#include "direct/direct_traversal.hpp"
#include "direct/target_kernels.hpp"

namespace {

// The decider of the column window (column_window.hpp): the exact decision
// of the call's mode, one pixel at a time. Its byte is looked up by the
// outcome rather than chosen by a branch on it: the outcome follows the
// page's strokes, which no branch predictor guesses well (measured: Niblack
// at k 0.2 ran 2.5 times slower with the branch).
template <uint32_t mode, bool offsetTested>
struct ExactDecider {
    localThreshWideFactors factors;
    uint8_t outputs[2];  // lowValue, highValue
    uint8_t maskedOutValue;

    void beginRow(int32_t) {}
    uint8_t excluded(int32_t) const { return maskedOutValue; }
    uint8_t alone(int32_t, uint8_t) const { return outputs[0]; }
    uint8_t decided(int32_t, int64_t n, uint64_t sum, uint64_t squareSum, uint8_t pixel) const {
        const int64_t s = static_cast<int64_t>(sum);
        const localThreshDirectStats stats{n, s, squareSum, n * pixel - s};
        const bool high = localThresh_directPixelHigh<mode, offsetTested>(stats, factors);
        return outputs[high];
    }
};

// Local copies: the sweep's byte stores may alias anything the call record
// points into, so values read through it would be read again after every
// store.
template <bool Masked, uint32_t mode, bool offsetTested>
void sweep(const localThreshDirectCall& call, const localThreshColumnRows& columns) {
    const localThreshDirectGeometry geometry = call.geometry;
    const ximg_window destination = *call.destination;
    const localThreshParams& params = *call.params;
    ExactDecider<mode, offsetTested> decider{localThresh_wideFactors(call.factors),
                                             {params.lowValue, params.highValue}, params.maskedOutValue};
    localThreshColumnWindow<Masked, ExactDecider<mode, offsetTested>> window(
        *call.source, Masked ? *call.mask : *call.source, columns, decider);
    localThresh_directSweep(geometry, destination, window, call.rows);
}

// Scratch, in order: column sums and column square sums (W + 1 x uint64
// each), masked also the column mask-byte sums (W + 1 x uint64), then the
// zero row (W bytes).
template <bool Masked>
int32_t scalarKernel(const localThreshDirectCall& call) {
    assert(call.source->width == call.destination->width &&
           call.source->height == call.destination->height);
    assert(!Masked || (call.mask->width == call.destination->width &&
                       call.mask->height == call.destination->height));
    const uint64_t width = uint64_t(call.geometry.width);
    const uint64_t columnBytes = (width + 1) * sizeof(uint64_t);
    const uint64_t plain[] = {columnBytes, columnBytes, width};
    const uint64_t masked[] = {columnBytes, columnBytes, columnBytes, width};
    localThreshScratch scratch;
    int32_t status = Masked ? localThresh_allocateScratch(&scratch, masked)
                            : localThresh_allocateScratch(&scratch, plain);
    if (status >= 0) {
        const localThreshColumnRows columns{static_cast<uint64_t*>(scratch.blocks[0]),
                                            static_cast<uint64_t*>(scratch.blocks[1]),
                                            Masked ? static_cast<uint64_t*>(scratch.blocks[2]) : nullptr,
                                            static_cast<const uint8_t*>(scratch.blocks[Masked ? 3 : 2])};
        if (call.params->mode == xip_localThreshModeSauvola) {
            sweep<Masked, xip_localThreshModeSauvola, false>(call, columns);
        } else if (call.factors.minOffset > 0) {
            sweep<Masked, xip_localThreshModeNiblack, true>(call, columns);
        } else {
            sweep<Masked, xip_localThreshModeNiblack, false>(call, columns);
        }
    }
    return localThresh_releaseScratch(&scratch, &status);
}

}  // namespace

const localThreshDirectKernels localThresh_scalarDirectKernels = {scalarKernel<false>,
                                                                  scalarKernel<true>};
