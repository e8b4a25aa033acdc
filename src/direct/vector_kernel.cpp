// The scalar side of the vector direct kernels: the frame every sweep is
// handed, scratch and the exact sweep's record, and each vector target's
// kernel pair.
#include <cassert>

#include "direct/direct_scratch.hpp"
#include "direct/target_kernels.hpp"

namespace {

const uint8_t* firstByte(const ximg_windowConst& view) { return static_cast<const uint8_t*>(view.pixels); }

#if defined(LOCALTHRESH_HAVE_AVX2)
int32_t avx2Kernel(const localThreshDirectCall& call) {
    return localThresh_vectorDirectKernel(localThresh_avx2DirectSweep, call);
}
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
int32_t avx512Kernel(const localThreshDirectCall& call) {
    return localThresh_vectorDirectKernel(localThresh_avx512DirectSweep, call);
}
#endif

}  // namespace

localThreshSweepFrame localThresh_sweepFrame(const localThreshDirectCall& call) {
    const localThreshDirectGeometry& g = call.geometry;
    const localThreshParams& params = *call.params;
    const localThreshRowRange seed = localThresh_seedRows(g, call.rows.first);
    localThreshSweepFrame f{};
    f.source = firstByte(*call.source);
    f.sourceStride = call.source->stride;
    f.mask = call.mask != nullptr ? firstByte(*call.mask) : nullptr;
    f.maskStride = call.mask != nullptr ? call.mask->stride : 0;
    f.destination = static_cast<uint8_t*>(call.destination->pixels);
    f.destinationStride = call.destination->stride;
    f.width = g.width;
    f.height = g.height;
    f.rx = g.rx;
    f.ry = g.ry;
    f.first = call.rows.first;
    f.count = call.rows.count;
    f.seedFirst = seed.first;
    f.seedCount = seed.count;
    f.mode = params.mode;
    f.k = call.factors.k;
    f.kk = call.factors.kk;
    f.minOffset = call.factors.minOffset;
    f.highValue = params.highValue;
    f.lowValue = params.lowValue;
    f.maskedOutValue = params.maskedOutValue;
    return f;
}

int32_t localThresh_vectorDirectKernel(localThreshDirectVectorSweep sweep,
                                       const localThreshDirectCall& call) {
    const ximg_windowConst* mask = call.mask;
    const localThreshDirectGeometry& geometry = call.geometry;
    assert(call.source->width == call.destination->width && call.source->height == call.destination->height);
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
        const int32_t left = geometry.rx + 1;  // column 0 within each column row
        localThreshDirectVectorCall v{};
        static_cast<localThreshSweepFrame&>(v) = localThresh_sweepFrame(call);
        v.columnSums = static_cast<uint32_t*>(scratch.blocks[0]) + left;
        v.columnSquareSums = static_cast<uint64_t*>(scratch.blocks[1]) + left;
        v.columnCounts = mask != nullptr ? static_cast<uint32_t*>(scratch.blocks[2]) + left : nullptr;
        v.zeroRow = static_cast<const uint8_t*>(scratch.blocks[byteCounts.size() - 1]);
        sweep(v);
    }
    return localThresh_releaseScratch(&scratch, &status);
}

#if defined(LOCALTHRESH_HAVE_AVX2)
const localThreshDirectKernels localThresh_avx2DirectKernels = {avx2Kernel, avx2Kernel};
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
const localThreshDirectKernels localThresh_avx512DirectKernels = {avx512Kernel, avx512Kernel};
#endif
