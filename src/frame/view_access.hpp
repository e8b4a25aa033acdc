// Row access to views for the kernels, and the window size a kernel uses
// on a view. Element (x, y) is y * stride + x elements from the first
// pixel, with each view's own signed stride; the offset is formed in
// ptrdiff_t so that tall views with wide strides cannot overflow 32 bits.
//
// Compiled into every kernel target, so inside the target's tag
// (kernel_target.hpp): a vector unit's copy can never stand in for a scalar
// caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "frame/kernel_target.hpp"
#include "ximg.h"

inline namespace LOCALTHRESH_KERNEL_TAG {

// Requires -1 <= y < the view's height: row -1 is read only where an
// integral view reaches above its cut, which the entries make sure is the
// same image's memory. Checked in sanitizer builds
// (LOCALTHRESH_CHECKED_ROWS), where a row outside stops the program.
inline void localThresh_checkRow([[maybe_unused]] int32_t height, [[maybe_unused]] int32_t y) {
#if defined(LOCALTHRESH_CHECKED_ROWS)
    if (y < -1 || y >= height) {
        std::abort();
    }
#endif
}

template <class T>
inline const T* localThresh_row(const ximg_windowConst& view, int32_t y) {
    localThresh_checkRow(view.height, y);
    return static_cast<const T*>(view.pixels) + std::ptrdiff_t(y) * view.stride;
}

template <class T>
inline T* localThresh_row(const ximg_window& view, int32_t y) {
    localThresh_checkRow(view.height, y);
    return static_cast<T*>(view.pixels) + std::ptrdiff_t(y) * view.stride;
}

// Views whose elements are written through a const view (the integral
// images of the integration entries, whose views the caller passes as const).
template <class T>
inline T* localThresh_writableRow(const ximg_windowConst& view, int32_t y) {
    return const_cast<T*>(localThresh_row<T>(view, y));
}

// The window size a kernel uses on a view: the requested size where it
// fits, else the largest odd size that does. Requires an odd requested
// size and available >= 1; the comparison is signed.
inline int32_t localThresh_effectiveWindowSize(int32_t requested, int32_t available) {
    return requested <= available ? requested : ((available - 1) | 1);
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
