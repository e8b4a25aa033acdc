// Window views: making, testing, intersecting and re-pointing them.
#include <cstddef>
#include <type_traits>

#include "fault_internal.hpp"
#include "image_object.hpp"
#include "plane.hpp"

namespace {

template <class View>
ximg_rect rectOf(const View& view) {
    return ximg_rect{view.x, view.y, view.width, view.height};
}

template <class View>
bool isNull(const View& view) {
    return view.pixels == nullptr || view.width < 1 || view.height < 1;
}

template <class View>
void describeImage(View& view, const ximg_imageObject& image) {
    view.pixelType = image.type;
    if (image.pixels == nullptr) {
        view.width = 0;
        view.height = 0;
        view.stride = 0;
        view.pixels = nullptr;
        view.x = 0;
        view.y = 0;
        return;
    }
    view.width = image.rect.width;
    view.height = image.rect.height;
    view.stride = image.rect.width;
    view.pixels = image.pixels;
    view.x = image.rect.x;
    view.y = image.rect.y;
}

template <class View, class Pixels>
int32_t wrap(View* view, ximg_pixelType type, ximg_rect rect, int32_t stride, Pixels pixels) {
    if (view == nullptr) {
        return ximg_errNullArgument;
    }
    if (ximg_pixelType_size(type) == 0) {
        return ximg_errBadArgument;
    }
    if (!xplatform::fitsPlane(rect)) {
        return ximg_errBadRect;
    }
    view->width = rect.width;
    view->height = rect.height;
    view->stride = stride;
    view->pixels = pixels;
    view->x = rect.x;
    view->y = rect.y;
    view->pixelType = type;
    return ximg_ok;
}

template <class View>
int32_t getIsNull(const View* view, int32_t* flag) {
    XPLATFORM_FAULT_POINT(xfault_opWindowGetIsNull);
    if (view == nullptr || flag == nullptr) {
        return ximg_errNullArgument;
    }
    *flag = isNull(*view) ? 1 : 0;
    return *flag ? ximg_infoNullView : ximg_ok;
}

template <class View>
int32_t windowRect(View* view, ximg_rect rect, int32_t* changed) {
    XPLATFORM_FAULT_POINT(xfault_opWindowRect);
    if (view == nullptr || changed == nullptr) {
        return ximg_errNullArgument;
    }
    if (xplatform::isEmpty(rect)) {
        return ximg_errBadRect;
    }
    if (isNull(*view) || !xplatform::contains(rectOf(*view), rect)) {
        return ximg_errRectOutside;
    }
    const ptrdiff_t elementOffset =
        ptrdiff_t(rect.y - view->y) * view->stride + ptrdiff_t(rect.x - view->x);
    const ptrdiff_t byteOffset = elementOffset * ximg_pixelType_size(view->pixelType);
    using Byte = std::conditional_t<std::is_const_v<std::remove_pointer_t<decltype(view->pixels)>>,
                                    const unsigned char, unsigned char>;
    *changed = (rect.x != view->x || rect.y != view->y || rect.width != view->width ||
                rect.height != view->height)
                   ? 1
                   : 0;
    view->pixels = static_cast<Byte*>(view->pixels) + byteOffset;
    view->x = rect.x;
    view->y = rect.y;
    view->width = rect.width;
    view->height = rect.height;
    return ximg_ok;
}

}  // namespace

extern "C" {

int32_t ximg_windowConst_init(ximg_windowConst* view, const ximg_imageConst* image) {
    XPLATFORM_FAULT_POINT(xfault_opWindowInit);
    if (view == nullptr || image == nullptr) {
        return ximg_errNullArgument;
    }
    describeImage(*view, *image);
    return ximg_ok;
}

int32_t ximg_window_init(ximg_window* view, ximg_image* image) {
    XPLATFORM_FAULT_POINT(xfault_opWindowInit);
    if (view == nullptr || image == nullptr) {
        return ximg_errNullArgument;
    }
    describeImage(*view, *image);
    return ximg_ok;
}

int32_t ximg_windowConst_wrap(ximg_windowConst* view, ximg_pixelType type, ximg_rect rect,
                              int32_t stride, const void* pixels) {
    return wrap(view, type, rect, stride, pixels);
}

int32_t ximg_window_wrap(ximg_window* view, ximg_pixelType type, ximg_rect rect, int32_t stride,
                         void* pixels) {
    return wrap(view, type, rect, stride, pixels);
}

int32_t ximg_windowConst_getIsNull(const ximg_windowConst* view, int32_t* isNull) {
    return getIsNull(view, isNull);
}

int32_t ximg_window_getIsNull(const ximg_window* view, int32_t* isNull) {
    return getIsNull(view, isNull);
}

int32_t ximg_windowConst_getWindow(const ximg_windowConst* view, ximg_rect* rect) {
    XPLATFORM_FAULT_POINT(xfault_opWindowGetWindow);
    if (view == nullptr || rect == nullptr) {
        return ximg_errNullArgument;
    }
    *rect = rectOf(*view);
    return ximg_ok;
}

int32_t ximg_windowConst_gcr(const ximg_windowConst* a, const ximg_windowConst* b, ximg_rect* rect,
                             int32_t* noCommon) {
    XPLATFORM_FAULT_POINT(xfault_opWindowGcr);
    if (a == nullptr || b == nullptr || rect == nullptr || noCommon == nullptr) {
        return ximg_errNullArgument;
    }
    const ximg_rect common = (isNull(*a) || isNull(*b))
                                 ? ximg_rect{0, 0, 0, 0}
                                 : xplatform::intersect(rectOf(*a), rectOf(*b));
    *rect = common;
    *noCommon = xplatform::isEmpty(common) ? 1 : 0;
    return *noCommon ? ximg_infoNoCommonRect : ximg_ok;
}

int32_t ximg_windowConst_windowRect(ximg_windowConst* view, ximg_rect rect, int32_t* changed) {
    return windowRect(view, rect, changed);
}

int32_t ximg_window_windowRect(ximg_window* view, ximg_rect rect, int32_t* changed) {
    return windowRect(view, rect, changed);
}

}  // extern "C"
