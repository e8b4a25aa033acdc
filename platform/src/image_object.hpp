// The layout behind the opaque image handles of ximg.h.
#pragma once

#include "ximg.h"

struct ximg_imageObject {
    ximg_pixelType type = ximg_pixelNone;
    ximg_rect rect{0, 0, 0, 0};  // all zero while unbound
    void* pixels = nullptr;      // rect.width * rect.height pixels, rows contiguous
    ximg_xforms xforms{};
};
