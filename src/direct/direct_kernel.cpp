// The unmasked direct kernel, scalar.
#include <cassert>

#include "direct/direct_decision.hpp"
#include "direct/direct_scratch.hpp"
#include "direct/direct_traversal.hpp"
#include "direct/target_kernels.hpp"

namespace {

// Column sums of the source over the current vertical range, and the
// horizontal window sums of the current row. Sums are exact: a column sum
// stays below 255 * 2^31 and a square sum below 65025 * 2^31, and a window
// sum below 65025 times the pixels of the view.
class PlainWindow {
public:
    PlainWindow(const ximg_windowConst& source, const localThreshParams& params,
                const localThreshScratch& scratch)
        : source_(source), params_(params), factors_(localThresh_directFactors(params)),
          sums_(static_cast<uint64_t*>(scratch.blocks[0])),
          squareSums_(static_cast<uint64_t*>(scratch.blocks[1])),
          zeroRow_(static_cast<const uint8_t*>(scratch.blocks[2])) {}

    void preloadRow(int32_t r) {
        const uint8_t* row = localThresh_row<uint8_t>(source_, r);
        for (int32_t x = 0; x < source_.width; ++x) {
            const uint64_t p = row[x];
            sums_[x + 1] += p;
            squareSums_[x + 1] += p * p;
        }
    }

    // An absent row reads as the zero row: adding or subtracting its zeros
    // is the same as leaving the term out.
    void selectRows(int32_t y, int32_t entering, int32_t leaving) {
        centre_ = localThresh_row<uint8_t>(source_, y);
        entering_ = entering >= 0 ? localThresh_row<uint8_t>(source_, entering) : zeroRow_;
        leaving_ = leaving >= 0 ? localThresh_row<uint8_t>(source_, leaving) : zeroRow_;
    }

    void resetWindow() {
        sum_ = 0;
        squareSum_ = 0;
    }

    void enterColumn(int32_t c) {
        const uint64_t in = entering_[c];
        const uint64_t out = leaving_[c];
        // Add before subtracting: the column never goes below zero.
        sums_[c + 1] = sums_[c + 1] + in - out;
        squareSums_[c + 1] = squareSums_[c + 1] + in * in - out * out;
        sum_ += sums_[c + 1];
        squareSum_ += squareSums_[c + 1];
    }

    void leaveColumn(int32_t c) {
        sum_ -= sums_[c + 1];
        squareSum_ -= squareSums_[c + 1];
    }

    uint8_t decide(int32_t x, int64_t n) const {
        return localThresh_directOutput(params_, factors_, n, centre_[x], sum_, squareSum_);
    }

private:
    const ximg_windowConst& source_;
    const localThreshParams& params_;
    const localThreshDirectFactors factors_;
    uint64_t* const sums_;
    uint64_t* const squareSums_;
    const uint8_t* const zeroRow_;
    const uint8_t* centre_ = nullptr;
    const uint8_t* entering_ = nullptr;
    const uint8_t* leaving_ = nullptr;
    uint64_t sum_ = 0;
    uint64_t squareSum_ = 0;
};

}  // namespace

int32_t localThresh_scalarDirectKernel(const ximg_windowConst* source,
                                       const localThreshParams* params,
                                       const ximg_window* destination) {
    assert(source->width == destination->width && source->height == destination->height);
    const localThreshDirectGeometry geometry = localThresh_directGeometry(*source, *params);
    const uint64_t columns = uint64_t(geometry.width) + 1;
    const uint64_t byteCounts[] = {columns * sizeof(uint64_t), columns * sizeof(uint64_t),
                                   uint64_t(geometry.width)};
    localThreshScratch scratch;
    int32_t status = localThresh_allocateScratch(&scratch, byteCounts);
    if (status >= 0) {
        PlainWindow window(*source, *params, scratch);
        localThresh_directSweep(geometry, *destination, window);
    }
    return localThresh_releaseScratch(&scratch, &status);
}
