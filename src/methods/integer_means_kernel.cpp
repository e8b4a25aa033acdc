// The scalar side of the integer sweep: scratch and the sweep's record.
#include "methods/integer_means_kernel.hpp"

#include <cassert>
#include <span>

#include "direct/direct_scratch.hpp"

namespace localThresh_methods {

namespace {

const uint8_t* firstByte(const ximg_windowConst& view) { return static_cast<const uint8_t*>(view.pixels); }

}  // namespace

int32_t runIntegerMeansStrip(localThreshIntegerMeansSweep sweep, const ximg_windowConst& source,
                             const ximg_windowConst* mask, const localthresh_options& options,
                             const ximg_window& destination, const localThreshDirectGeometry& geometry,
                             localThreshRowRange rows) {
    assert(options.method == localthresh_methodBradley || options.method == localthresh_methodMeanC);
    const uint64_t columns = localThresh_integerMeansColumnCount(geometry.width, geometry.rx);
    const uint64_t width = uint64_t(geometry.width);
    const uint64_t plain[] = {columns * sizeof(uint32_t), width};
    const uint64_t masked[] = {columns * sizeof(uint32_t), columns * sizeof(uint32_t), width};
    const std::span<const uint64_t> byteCounts =
        mask != nullptr ? std::span<const uint64_t>(masked) : std::span<const uint64_t>(plain);
    localThreshScratch scratch;
    int32_t status = localThresh_allocateScratch(&scratch, byteCounts);
    if (status >= 0) {
        const int32_t left = geometry.rx + 1;  // column 0 within each column row
        const localThreshRowRange seed = localThresh_seedRows(geometry, rows.first);
        localThreshIntegerMeansCall call{};
        call.source = firstByte(source);
        call.sourceStride = source.stride;
        call.mask = mask != nullptr ? firstByte(*mask) : nullptr;
        call.maskStride = mask != nullptr ? mask->stride : 0;
        call.destination = static_cast<uint8_t*>(destination.pixels);
        call.destinationStride = destination.stride;
        call.width = geometry.width;
        call.height = geometry.height;
        call.rx = geometry.rx;
        call.ry = geometry.ry;
        call.first = rows.first;
        call.count = rows.count;
        call.seedFirst = seed.first;
        call.seedCount = seed.count;
        call.highValue = options.highValue;
        call.lowValue = options.lowValue;
        call.maskedOutValue = options.maskedOutValue;
        call.columnSums = static_cast<uint32_t*>(scratch.blocks[0]) + left;
        call.columnCounts = mask != nullptr ? static_cast<uint32_t*>(scratch.blocks[1]) + left : nullptr;
        call.zeroRow = static_cast<const uint8_t*>(scratch.blocks[byteCounts.size() - 1]);
        call.bradley = options.method == localthresh_methodBradley;
        call.percent = options.percent;
        call.constant = options.constant;
        sweep(call);
    }
    return localThresh_releaseScratch(&scratch, &status);
}

}  // namespace localThresh_methods
