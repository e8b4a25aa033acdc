// Views whose row stride is as large as 32 bits allow, over memory that
// really holds every row: the rows sit in one reserved address range of which
// only the touched pages are ever backed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/planes.hpp"
#include "ximg.h"

namespace lt_hostile {

template <class T>
class StridedRows {
public:
    // rect.height rows of rect.width elements, stride elements apart
    // (negative: bottom-up). Fails the test when the range cannot be reserved.
    StridedRows(ximg_rect rect, int32_t stride, T fill = T{});
    ~StridedRows();
    StridedRows(const StridedRows&) = delete;
    StridedRows& operator=(const StridedRows&) = delete;

    T& at(int32_t x, int32_t y) { return first_[std::ptrdiff_t(y) * stride_ + x]; }
    ximg_window view();
    ximg_windowConst constView() { return ximg_window_toConst(view()); }
    bool reserved() const { return base_ != nullptr; }

    // The elements as a packed plane at the same place, for the references.
    lt_test::Plane<T> packed();

private:
    ximg_rect rect_;
    int32_t stride_;
    std::size_t bytes_ = 0;
    void* base_ = nullptr;
    T* first_ = nullptr;
};

}  // namespace lt_hostile
