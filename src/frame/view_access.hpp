// Row access to views for the kernels. Element (x, y) is y * stride + x
// elements from the first pixel, with each view's own signed stride; the
// byte offset is formed in ptrdiff_t so that tall views with wide strides
// cannot overflow 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ximg.h"

template <class T>
inline const T* localThresh_row(const ximg_windowConst& view, int32_t y) {
    return static_cast<const T*>(view.pixels) + std::ptrdiff_t(y) * view.stride;
}

template <class T>
inline T* localThresh_row(const ximg_window& view, int32_t y) {
    return static_cast<T*>(view.pixels) + std::ptrdiff_t(y) * view.stride;
}

// Views whose elements are written through a const view (the integral
// images of the integration entries, whose views the caller passes as const).
template <class T>
inline T* localThresh_writableRow(const ximg_windowConst& view, int32_t y) {
    return const_cast<T*>(localThresh_row<T>(view, y));
}
