// The masked direct kernel, scalar.
#include <cassert>

#include "direct/direct_decision.hpp"
#include "direct/direct_kernels.hpp"
#include "direct/direct_scratch.hpp"
#include "direct/direct_traversal.hpp"
#include "direct/target_kernels.hpp"

namespace {

// As the unmasked window, over contributions p & mask (the pixel where the
// mask byte is 255, 0 where it is 0), with a third column row summing the
// mask bytes themselves. All sums are exact 64-bit values; the mask-byte sum
// of a column stays below 255 * 2^31.
class MaskedWindow {
public:
    MaskedWindow(const ximg_windowConst& source, const ximg_windowConst& mask,
                 const localThreshParams& params, const localThreshScratch& scratch)
        : source_(source), mask_(mask), params_(params),
          factors_(localThresh_directFactors(params)),
          sums_(static_cast<uint64_t*>(scratch.blocks[0])),
          squareSums_(static_cast<uint64_t*>(scratch.blocks[1])),
          maskSums_(static_cast<uint64_t*>(scratch.blocks[2])),
          zeroRow_(static_cast<const uint8_t*>(scratch.blocks[3])) {}

    void preloadRow(int32_t r) {
        const uint8_t* row = localThresh_row<uint8_t>(source_, r);
        const uint8_t* maskRow = localThresh_row<uint8_t>(mask_, r);
        for (int32_t x = 0; x < source_.width; ++x) {
            const uint64_t p = row[x] & maskRow[x];
            sums_[x + 1] += p;
            squareSums_[x + 1] += p * p;
            maskSums_[x + 1] += maskRow[x];
        }
    }

    // An absent row reads as the zero row for the source and the mask alike.
    void selectRows(int32_t y, int32_t entering, int32_t leaving) {
        centre_ = localThresh_row<uint8_t>(source_, y);
        centreMask_ = localThresh_row<uint8_t>(mask_, y);
        entering_ = entering >= 0 ? localThresh_row<uint8_t>(source_, entering) : zeroRow_;
        enteringMask_ = entering >= 0 ? localThresh_row<uint8_t>(mask_, entering) : zeroRow_;
        leaving_ = leaving >= 0 ? localThresh_row<uint8_t>(source_, leaving) : zeroRow_;
        leavingMask_ = leaving >= 0 ? localThresh_row<uint8_t>(mask_, leaving) : zeroRow_;
    }

    void resetWindow() {
        sum_ = 0;
        squareSum_ = 0;
        maskSum_ = 0;
    }

    void enterColumn(int32_t c) {
        const uint64_t in = entering_[c] & enteringMask_[c];
        const uint64_t out = leaving_[c] & leavingMask_[c];
        sums_[c + 1] = sums_[c + 1] + in - out;
        squareSums_[c + 1] = squareSums_[c + 1] + in * in - out * out;
        maskSums_[c + 1] = maskSums_[c + 1] + enteringMask_[c] - leavingMask_[c];
        sum_ += sums_[c + 1];
        squareSum_ += squareSums_[c + 1];
        maskSum_ += maskSums_[c + 1];
    }

    void leaveColumn(int32_t c) {
        sum_ -= sums_[c + 1];
        squareSum_ -= squareSums_[c + 1];
        maskSum_ -= maskSums_[c + 1];
    }

    // The clipped pixel count is not used: the included count takes its place.
    uint8_t decide(int32_t x, int64_t) const {
        if (centreMask_[x] != 255) {
            return params_.maskedOutValue;
        }
        assert(maskSum_ % 255 == 0);
        const int64_t m = localThresh_includedCount(maskSum_);
        if (m <= 1) {
            return params_.lowValue;
        }
        return localThresh_directOutput(params_, factors_, m, centre_[x], sum_, squareSum_);
    }

private:
    const ximg_windowConst& source_;
    const ximg_windowConst& mask_;
    const localThreshParams& params_;
    const localThreshDirectFactors factors_;
    uint64_t* const sums_;
    uint64_t* const squareSums_;
    uint64_t* const maskSums_;
    const uint8_t* const zeroRow_;
    const uint8_t* centre_ = nullptr;
    const uint8_t* centreMask_ = nullptr;
    const uint8_t* entering_ = nullptr;
    const uint8_t* enteringMask_ = nullptr;
    const uint8_t* leaving_ = nullptr;
    const uint8_t* leavingMask_ = nullptr;
    uint64_t sum_ = 0;
    uint64_t squareSum_ = 0;
    uint64_t maskSum_ = 0;
};

}  // namespace

int32_t localThresh_scalarDirectMaskedKernel(const ximg_windowConst* source,
                                             const ximg_windowConst* mask,
                                             const localThreshParams* params,
                                             const ximg_window* destination) {
    assert(source->width == destination->width && source->height == destination->height);
    assert(mask->width == destination->width && mask->height == destination->height);
    const localThreshDirectGeometry geometry = localThresh_directGeometry(*source, *params);
    const uint64_t columns = uint64_t(geometry.width) + 1;
    const uint64_t byteCounts[] = {columns * sizeof(uint64_t), columns * sizeof(uint64_t),
                                   columns * sizeof(uint64_t), uint64_t(geometry.width)};
    localThreshScratch scratch;
    int32_t status = localThresh_allocateScratch(&scratch, byteCounts);
    if (status >= 0) {
        MaskedWindow window(*source, *mask, *params, scratch);
        localThresh_directSweep(geometry, *destination, window);
    }
    return localThresh_releaseScratch(&scratch, &status);
}
