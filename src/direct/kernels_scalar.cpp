// The scalar direct kernels, unmasked and masked: the reference and the
// fallback of every vector target.
#include <cassert>

#include "direct/direct_decision.hpp"
#include "direct/direct_kernels.hpp"
#include "direct/direct_scratch.hpp"
#include "direct/direct_traversal.hpp"
#include "direct/target_kernels.hpp"

namespace {

// Column sums over the current vertical range and the horizontal window
// sums of the current row (localThresh_directSweep's Window). Unmasked, a
// pixel contributes itself; masked, its value ANDed with its mask byte (the
// pixel where the byte is 255, 0 where it is 0), and a third column row sums
// the mask bytes themselves. Every sum is exact in 64 bits: a column sum
// stays below 255 * 2^31 and a square sum below 65025 * 2^31, a window sum
// below 65025 times the pixels of the view.
template <bool Masked>
class ColumnWindow {
public:
    ColumnWindow(const localThreshDirectCall& call, const localThreshScratch& scratch)
        : source_(*call.source), mask_(Masked ? *call.mask : *call.source), params_(*call.params),
          factors_(call.factors), sums_(static_cast<uint64_t*>(scratch.blocks[0])),
          squareSums_(static_cast<uint64_t*>(scratch.blocks[1])),
          maskSums_(Masked ? static_cast<uint64_t*>(scratch.blocks[2]) : nullptr),
          zeroRow_(static_cast<const uint8_t*>(scratch.blocks[Masked ? 3 : 2])) {}

    void preloadRow(int32_t r) {
        const uint8_t* row = localThresh_row<uint8_t>(source_, r);
        const uint8_t* maskRow = Masked ? localThresh_row<uint8_t>(mask_, r) : nullptr;
        for (int32_t x = 0; x < source_.width; ++x) {
            const uint64_t p = Masked ? row[x] & maskRow[x] : row[x];
            sums_[x + 1] += p;
            squareSums_[x + 1] += p * p;
            if constexpr (Masked) {
                maskSums_[x + 1] += maskRow[x];
            }
        }
    }

    // An absent row reads as the zero row, for the source and the mask
    // alike: adding or subtracting its zeros is the same as leaving the
    // term out.
    void selectRows(int32_t y, int32_t entering, int32_t leaving) {
        centre_ = localThresh_row<uint8_t>(source_, y);
        entering_ = entering >= 0 ? localThresh_row<uint8_t>(source_, entering) : zeroRow_;
        leaving_ = leaving >= 0 ? localThresh_row<uint8_t>(source_, leaving) : zeroRow_;
        if constexpr (Masked) {
            centreMask_ = localThresh_row<uint8_t>(mask_, y);
            enteringMask_ = entering >= 0 ? localThresh_row<uint8_t>(mask_, entering) : zeroRow_;
            leavingMask_ = leaving >= 0 ? localThresh_row<uint8_t>(mask_, leaving) : zeroRow_;
        }
    }

    void resetWindow() {
        sum_ = 0;
        squareSum_ = 0;
        maskSum_ = 0;
    }

    void enterColumn(int32_t c) {
        uint64_t in = entering_[c];
        uint64_t out = leaving_[c];
        if constexpr (Masked) {
            in &= enteringMask_[c];
            out &= leavingMask_[c];
            maskSums_[c + 1] = maskSums_[c + 1] + enteringMask_[c] - leavingMask_[c];
            maskSum_ += maskSums_[c + 1];
        }
        // Add before subtracting: the column never goes below zero.
        sums_[c + 1] = sums_[c + 1] + in - out;
        squareSums_[c + 1] = squareSums_[c + 1] + in * in - out * out;
        sum_ += sums_[c + 1];
        squareSum_ += squareSums_[c + 1];
    }

    void leaveColumn(int32_t c) {
        sum_ -= sums_[c + 1];
        squareSum_ -= squareSums_[c + 1];
        if constexpr (Masked) {
            maskSum_ -= maskSums_[c + 1];
        }
    }

    // n is the clipped neighbourhood's pixel count; masked, the included
    // count takes its place.
    uint8_t decide(int32_t x, int64_t n) const {
        if constexpr (Masked) {
            if (centreMask_[x] != 255) {
                return params_.maskedOutValue;
            }
            assert(maskSum_ % 255 == 0);
            n = localThresh_includedCount(maskSum_);
            if (n <= 1) {
                return params_.lowValue;
            }
        }
        return localThresh_directOutput(params_, factors_, n, centre_[x], sum_, squareSum_);
    }

private:
    const ximg_windowConst& source_;
    const ximg_windowConst& mask_;  // the source when unmasked, never read then
    const localThreshParams& params_;
    const localThreshDirectFactors factors_;
    uint64_t* const sums_;
    uint64_t* const squareSums_;
    uint64_t* const maskSums_;  // masked only
    const uint8_t* const zeroRow_;
    const uint8_t* centre_ = nullptr;
    const uint8_t* entering_ = nullptr;
    const uint8_t* leaving_ = nullptr;
    const uint8_t* centreMask_ = nullptr;
    const uint8_t* enteringMask_ = nullptr;
    const uint8_t* leavingMask_ = nullptr;
    uint64_t sum_ = 0;
    uint64_t squareSum_ = 0;
    uint64_t maskSum_ = 0;
};

// Scratch, in order: column sums and column square sums (W + 1 x uint64
// each), masked also the column mask-byte sums (W + 1 x uint64), then the
// zero row (W bytes).
template <bool Masked>
int32_t scalarKernel(const localThreshDirectCall& call) {
    assert(call.source->width == call.destination->width &&
           call.source->height == call.destination->height);
    assert(!Masked || (call.mask->width == call.destination->width &&
                       call.mask->height == call.destination->height));
    const uint64_t columns = uint64_t(call.geometry.width) + 1;
    const uint64_t width = uint64_t(call.geometry.width);
    const uint64_t plain[] = {columns * sizeof(uint64_t), columns * sizeof(uint64_t), width};
    const uint64_t masked[] = {columns * sizeof(uint64_t), columns * sizeof(uint64_t),
                               columns * sizeof(uint64_t), width};
    localThreshScratch scratch;
    int32_t status = Masked ? localThresh_allocateScratch(&scratch, masked)
                            : localThresh_allocateScratch(&scratch, plain);
    if (status >= 0) {
        // Local copies: the sweep's byte stores may alias anything the call
        // record points into, so values read through it would be read again
        // after every store.
        const localThreshDirectGeometry geometry = call.geometry;
        const ximg_window destination = *call.destination;
        ColumnWindow<Masked> window(call, scratch);
        localThresh_directSweep(geometry, destination, window, call.rows);
    }
    return localThresh_releaseScratch(&scratch, &status);
}

}  // namespace

const localThreshDirectKernels localThresh_scalarDirectKernels = {scalarKernel<false>,
                                                                  scalarKernel<true>};
