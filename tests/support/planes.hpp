// Test pixel buffers with views of any layout: padded rows, bottom-up rows
// (negative stride), any place on the plane. The buffer owns its memory;
// views made from it are plain descriptions, valid while the Plane lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ximg.hpp"

namespace lt_test {

template <class T>
class Plane {
public:
    // padding: extra elements after every row; bottomUp: rows stored last
    // to first, so the view's stride is negative.
    Plane(ximg_rect rect, int32_t padding = 0, bool bottomUp = false, T fill = T{})
        : rect_(rect), rowStep_(rect.width + padding), bottomUp_(bottomUp),
          storage_(std::size_t(rowStep_) * std::size_t(rect.height > 0 ? rect.height : 0), fill) {}

    const ximg_rect& rect() const { return rect_; }
    int32_t width() const { return rect_.width; }
    int32_t height() const { return rect_.height; }
    int32_t stride() const { return bottomUp_ ? -rowStep_ : rowStep_; }

    T* first() {
        return storage_.empty() ? nullptr
                                : storage_.data() + (bottomUp_ ? std::ptrdiff_t(rect_.height - 1) * rowStep_ : 0);
    }
    const T* first() const { return const_cast<Plane*>(this)->first(); }

    T& at(int32_t x, int32_t y) { return first()[std::ptrdiff_t(y) * stride() + x]; }
    const T& at(int32_t x, int32_t y) const { return first()[std::ptrdiff_t(y) * stride() + x]; }

    ximg_window view() { return ximg::wrap<T>(first(), rect_, stride()); }
    ximg_windowConst constView() const { return ximg::wrapConst<T>(first(), rect_, stride()); }

    // Every element of the storage, padding included (to prove padding untouched).
    const std::vector<T>& storage() const { return storage_; }

private:
    ximg_rect rect_;
    int32_t rowStep_;
    bool bottomUp_;
    std::vector<T> storage_;
};

}  // namespace lt_test
