#include "hostile/strided_rows.hpp"

#include <sys/mman.h>

#include <cstdlib>

namespace lt_hostile {

template <class T>
StridedRows<T>::StridedRows(ximg_rect rect, int32_t stride, T fill) : rect_(rect), stride_(stride) {
    const std::size_t step = std::size_t(stride < 0 ? -int64_t(stride) : int64_t(stride));
    bytes_ = (step * std::size_t(rect.height - 1) + std::size_t(rect.width)) * sizeof(T);
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        return;
    }
    base_ = p;
    first_ = static_cast<T*>(base_) + (stride < 0 ? step * std::size_t(rect.height - 1) : 0);
    for (int32_t y = 0; y < rect.height; ++y) {
        for (int32_t x = 0; x < rect.width; ++x) {
            at(x, y) = fill;
        }
    }
}

template <class T>
StridedRows<T>::~StridedRows() {
    if (base_ != nullptr) {
        munmap(base_, bytes_);
    }
}

template <class T>
ximg_window StridedRows<T>::view() {
    ximg_window v{};
    v.width = rect_.width;
    v.height = rect_.height;
    v.stride = stride_;
    v.pixels = first_;
    v.x = rect_.x;
    v.y = rect_.y;
    v.pixelType = ximg::PixelTypeOf<T>::value;
    return v;
}

template <class T>
lt_test::Plane<T> StridedRows<T>::packed() {
    lt_test::Plane<T> plane(rect_);
    for (int32_t y = 0; y < rect_.height; ++y) {
        for (int32_t x = 0; x < rect_.width; ++x) {
            plane.at(x, y) = at(x, y);
        }
    }
    return plane;
}

template class StridedRows<uint8_t>;
template class StridedRows<uint32_t>;
template class StridedRows<double>;

}  // namespace lt_hostile
