// ximg.hpp - C++ conveniences over ximg.h for callers: an owning image
// handle, typed view wrapping and element access. Header only; nothing here
// is needed to call the C interface.
//
// Failures of the C calls made by the constructors are thrown as
// ximg::Error, which carries the status. Element access does no bounds
// checks: views are descriptions of memory the caller vouches for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "ximg.h"

namespace ximg {

struct Error : std::runtime_error {
    explicit Error(int32_t s)
        : std::runtime_error("imaging call failed with status " + std::to_string(s)), status(s) {}
    int32_t status;
};

inline void check(int32_t status) {
    if (status < 0) {
        throw Error(status);
    }
}

template <class T>
struct PixelTypeOf;
template <>
struct PixelTypeOf<uint8_t> {
    static constexpr ximg_pixelType value = ximg_pixelU8;
};
template <>
struct PixelTypeOf<uint32_t> {
    static constexpr ximg_pixelType value = ximg_pixelU32;
};
template <>
struct PixelTypeOf<double> {
    static constexpr ximg_pixelType value = ximg_pixelF64;
};

// Owns one image object; releases it (and its pixel memory) on destruction.
class Image {
public:
    Image() = default;

    static Image unbound(ximg_pixelType type) {
        ximg_image* raw = nullptr;
        check(ximg_image_create(type, &raw));
        return Image(raw);
    }

    static Image bound(ximg_pixelType type, ximg_rect rect) {
        ximg_image* raw = nullptr;
        check(ximg_image_createBound(type, rect, &raw));
        return Image(raw);
    }

    ximg_image* get() const { return handle_.get(); }
    explicit operator bool() const { return handle_ != nullptr; }

    bool isBound() const {
        int32_t flag = 0;
        check(ximg_imageConst_getIsBound(get(), &flag));
        return flag != 0;
    }

    ximg_rect rect() const {
        ximg_rect r{};
        check(ximg_imageConst_getRect(get(), &r));
        return r;
    }

    ximg_window view() const {
        ximg_window v{};
        check(ximg_window_init(&v, get()));
        return v;
    }

    ximg_windowConst constView() const {
        ximg_windowConst v{};
        check(ximg_windowConst_init(&v, get()));
        return v;
    }

    ximg_xforms xforms() const {
        ximg_xforms x{};
        check(ximg_imageConst_getXforms(get(), &x));
        return x;
    }

    void setXforms(const ximg_xforms& x) { check(ximg_image_setXforms(get(), &x)); }

private:
    struct Release {
        void operator()(ximg_image* image) const { ximg_image_release(image); }
    };
    explicit Image(ximg_image* raw) : handle_(raw) {}
    std::unique_ptr<ximg_image, Release> handle_;
};

// A read-only view of caller-owned memory; pixels points at the top-left element of rect.
template <class T>
ximg_windowConst wrapConst(const T* pixels, ximg_rect rect, int32_t stride) {
    ximg_windowConst v{};
    check(ximg_windowConst_wrap(&v, PixelTypeOf<T>::value, rect, stride, pixels));
    return v;
}

// A writable view of caller-owned memory.
template <class T>
ximg_window wrap(T* pixels, ximg_rect rect, int32_t stride) {
    ximg_window v{};
    check(ximg_window_wrap(&v, PixelTypeOf<T>::value, rect, stride, pixels));
    return v;
}

// Element (x, y) of a view, with the view's own stride.
template <class T>
const T& at(const ximg_windowConst& v, int32_t x, int32_t y) {
    return static_cast<const T*>(v.pixels)[std::ptrdiff_t(y) * v.stride + x];
}

template <class T>
T& at(const ximg_window& v, int32_t x, int32_t y) {
    return static_cast<T*>(v.pixels)[std::ptrdiff_t(y) * v.stride + x];
}

}  // namespace ximg
