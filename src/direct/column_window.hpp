// The window of the direct traversal (direct_traversal.hpp) for every
// scalar kernel that decides from exact sums: column sums over the current
// vertical range, updated lazily as each column enters, and the horizontal
// window sums of the current row, under a mask or not. What a pixel becomes
// is the Decider's business, so the direct kernel and the formula kernels
// (methods/) slide the same window:
//   decider.beginRow(y)                row y's pixels come next;
//   decider.excluded(x)                pixel x is one the mask excludes;
//   decider.alone(x, p)                an included pixel alone among the
//                                      included pixels of its neighbourhood;
//   decider.decided(x, n, S, Q, p)     a pixel whose neighbourhood holds n
//                                      pixels (n >= 2 under a mask, n >= 1
//                                      without) of exact sum S and square sum Q.
// The last three return the byte the traversal writes for pixel x.
//
// Unmasked, a pixel contributes itself; masked, its value ANDed with its
// mask byte (the pixel where the byte is 255, 0 where it is 0), and a third
// column row sums the mask bytes themselves. Every sum is exact in 64 bits:
// a column sum stays below 255 * 2^31 and a square sum below 65025 * 2^31, a
// window sum below 65025 times the pixels of the view.
#pragma once

#include <cassert>
#include <cstdint>

#include "direct/direct_kernels.hpp"
#include "frame/view_access.hpp"
#include "ximg.h"

// The scratch a column window works on: column rows of W + 1 exact 64-bit
// sums (pixel values, squares and, masked, mask bytes; element 0 unused)
// and a zero row of W bytes read in place of absent rows. Zero-filled.
struct localThreshColumnRows {
    uint64_t* sums;
    uint64_t* squareSums;
    uint64_t* maskSums;  // null without a mask
    const uint8_t* zeroRow;
};

template <bool Masked, class Decider>
class localThreshColumnWindow {
public:
    // mask is never read (may be empty) when Masked is false.
    localThreshColumnWindow(const ximg_windowConst& source, const ximg_windowConst& mask,
                            const localThreshColumnRows& columns, Decider& decider)
        : source_(source), mask_(mask), columns_(columns), decider_(decider) {
        assert(!Masked || (mask.width == source.width && mask.height == source.height));
    }

    void preloadRow(int32_t r) {
        const uint8_t* row = localThresh_row<uint8_t>(source_, r);
        const uint8_t* maskRow = Masked ? localThresh_row<uint8_t>(mask_, r) : nullptr;
        for (int32_t x = 0; x < source_.width; ++x) {
            addColumn(x + 1, row[x], Masked ? maskRow[x] : uint8_t(255), 0, 0);
        }
    }

    // An absent row reads as the zero row, for the source and the mask
    // alike: adding or subtracting its zeros is the same as leaving the
    // term out.
    void selectRows(int32_t y, int32_t entering, int32_t leaving) {
        decider_.beginRow(y);
        centre_ = localThresh_row<uint8_t>(source_, y);
        entering_ = entering >= 0 ? localThresh_row<uint8_t>(source_, entering) : columns_.zeroRow;
        leaving_ = leaving >= 0 ? localThresh_row<uint8_t>(source_, leaving) : columns_.zeroRow;
        if constexpr (Masked) {
            centreMask_ = localThresh_row<uint8_t>(mask_, y);
            enteringMask_ = entering >= 0 ? localThresh_row<uint8_t>(mask_, entering) : columns_.zeroRow;
            leavingMask_ = leaving >= 0 ? localThresh_row<uint8_t>(mask_, leaving) : columns_.zeroRow;
        }
    }

    void resetWindow() {
        sum_ = 0;
        squareSum_ = 0;
        maskSum_ = 0;
    }

    void enterColumn(int32_t c) {
        if constexpr (Masked) {
            addColumn(c + 1, entering_[c], enteringMask_[c], leaving_[c], leavingMask_[c]);
            maskSum_ += columns_.maskSums[c + 1];
        } else {
            addColumn(c + 1, entering_[c], 255, leaving_[c], 255);
        }
        sum_ += columns_.sums[c + 1];
        squareSum_ += columns_.squareSums[c + 1];
    }

    void leaveColumn(int32_t c) {
        sum_ -= columns_.sums[c + 1];
        squareSum_ -= columns_.squareSums[c + 1];
        if constexpr (Masked) {
            maskSum_ -= columns_.maskSums[c + 1];
        }
    }

    // area is the clipped neighbourhood's pixel count; masked, the included
    // count takes its place.
    uint8_t decide(int32_t x, int64_t area) {
        if constexpr (Masked) {
            if (centreMask_[x] != 255) {
                return decider_.excluded(x);
            }
            assert(maskSum_ % 255 == 0);
            const int64_t included = localThresh_includedCount(maskSum_);
            if (included <= 1) {
                return decider_.alone(x, centre_[x]);
            }
            return decider_.decided(x, included, sum_, squareSum_, centre_[x]);
        } else {
            return decider_.decided(x, area, sum_, squareSum_, centre_[x]);
        }
    }

private:
    // Adds the entering pixel and removes the leaving one (each as its
    // contribution p & mask byte). Adding first keeps every column sum
    // non-negative.
    void addColumn(int32_t element, uint8_t in, uint8_t inMask, uint8_t out, uint8_t outMask) {
        const uint64_t i = in & inMask;
        const uint64_t o = out & outMask;
        columns_.sums[element] = columns_.sums[element] + i - o;
        columns_.squareSums[element] = columns_.squareSums[element] + i * i - o * o;
        if constexpr (Masked) {
            columns_.maskSums[element] = columns_.maskSums[element] + inMask - outMask;
        }
    }

    const ximg_windowConst& source_;
    const ximg_windowConst& mask_;
    const localThreshColumnRows columns_;
    Decider& decider_;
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
