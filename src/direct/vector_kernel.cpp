// The scalar side of the vector direct kernels: scratch and the call record.
#include <cassert>

#include "direct/direct_decision.hpp"
#include "direct/direct_scratch.hpp"
#include "direct/target_kernels.hpp"

namespace {

const uint8_t* firstByte(const ximg_windowConst& view) { return static_cast<const uint8_t*>(view.pixels); }

}  // namespace

int32_t localThresh_vectorDirectKernel(localThreshDirectVectorSweep sweep,
                                       const ximg_windowConst* source, const ximg_windowConst* mask,
                                       const localThreshParams* params,
                                       const ximg_window* destination) {
    assert(source->width == destination->width && source->height == destination->height);
    const localThreshDirectGeometry geometry = localThresh_directGeometry(*source, *params);
    assert(localThresh_vectorDirectFits(geometry));
    const uint64_t columns = localThresh_vectorColumnCount(geometry.width, geometry.rx);
    const uint64_t width = uint64_t(geometry.width);
    const uint64_t plain[] = {columns * sizeof(uint32_t), columns * sizeof(uint64_t), width};
    const uint64_t masked[] = {columns * sizeof(uint32_t), columns * sizeof(uint64_t),
                               columns * sizeof(uint32_t), width};
    const std::span<const uint64_t> byteCounts =
        mask != nullptr ? std::span<const uint64_t>(masked) : std::span<const uint64_t>(plain);

    localThreshScratch scratch;
    int32_t status = localThresh_allocateScratch(&scratch, byteCounts);
    if (status >= 0) {
        const localThreshDirectFactors factors = localThresh_directFactors(*params);
        const int32_t left = geometry.rx + 1;  // column 0 within each column row
        localThreshDirectVectorCall call{};
        call.source = firstByte(*source);
        call.sourceStride = source->stride;
        call.mask = mask != nullptr ? firstByte(*mask) : nullptr;
        call.maskStride = mask != nullptr ? mask->stride : 0;
        call.destination = static_cast<uint8_t*>(destination->pixels);
        call.destinationStride = destination->stride;
        call.width = geometry.width;
        call.height = geometry.height;
        call.rx = geometry.rx;
        call.ry = geometry.ry;
        call.mode = params->mode;
        call.k = factors.k;
        call.kk = factors.kk;
        call.minOffset = factors.minOffset;
        call.highValue = params->highValue;
        call.lowValue = params->lowValue;
        call.maskedOutValue = params->maskedOutValue;
        call.columnSums = static_cast<uint32_t*>(scratch.blocks[0]) + left;
        call.columnSquareSums = static_cast<uint64_t*>(scratch.blocks[1]) + left;
        call.columnCounts = mask != nullptr ? static_cast<uint32_t*>(scratch.blocks[2]) + left : nullptr;
        call.zeroRow = static_cast<const uint8_t*>(scratch.blocks[byteCounts.size() - 1]);
        sweep(call);
    }
    return localThresh_releaseScratch(&scratch, &status);
}
