// Images: creation, binding to pixel memory, transforms.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fault_internal.hpp"
#include "image_object.hpp"
#include "plane.hpp"

namespace {

std::atomic<int64_t> liveBuffers{0};

ximg_xforms identityXforms() {
    ximg_xforms x{};
    x.m[0] = 1.0;
    x.m[4] = 1.0;
    std::memcpy(x.unit, "px", 3);
    return x;
}

bool knownType(ximg_pixelType type) {
    return type == ximg_pixelU8 || type == ximg_pixelU32 || type == ximg_pixelF64;
}

void releasePixels(ximg_imageObject& image) {
    if (image.pixels != nullptr) {
        std::free(image.pixels);
        liveBuffers.fetch_sub(1, std::memory_order_relaxed);
    }
    image.pixels = nullptr;
    image.rect = ximg_rect{0, 0, 0, 0};
}

int32_t assignNewRect(ximg_imageObject* image, ximg_pixelType type, int32_t channels, ximg_rect rect) {
    XPLATFORM_FAULT_POINT(xfault_opImageAssignNewRect);
    if (image == nullptr) {
        return ximg_errNullArgument;
    }
    if (channels != 1) {
        return ximg_errBadArgument;
    }
    if (image->type != type) {
        return ximg_errPixelType;
    }
    if (!xplatform::fitsPlane(rect) || xplatform::isEmpty(rect)) {
        return ximg_errBadRect;
    }
    const uint64_t pixelCount = uint64_t(rect.width) * uint64_t(rect.height);
    const uint64_t pixelSize = uint64_t(ximg_pixelType_size(type));
    // Kernels step rows with ptrdiff_t byte offsets: keep the whole buffer
    // addressable that way.
    if (pixelCount > uint64_t(PTRDIFF_MAX) / pixelSize) {
        return ximg_errTooLarge;
    }
    void* pixels = std::calloc(static_cast<size_t>(pixelCount), static_cast<size_t>(pixelSize));
    if (pixels == nullptr) {
        return ximg_errNoMemory;
    }
    liveBuffers.fetch_add(1, std::memory_order_relaxed);
    releasePixels(*image);
    image->pixels = pixels;
    image->rect = rect;
    return ximg_ok;
}

}  // namespace

extern "C" {

int32_t ximg_pixelType_size(ximg_pixelType type) {
    switch (type) {
        case ximg_pixelU8:
            return 1;
        case ximg_pixelU32:
            return 4;
        case ximg_pixelF64:
            return 8;
        default:
            return 0;
    }
}

int32_t ximg_image_create(ximg_pixelType type, ximg_image** out) {
    if (out == nullptr) {
        return ximg_errNullArgument;
    }
    if (!knownType(type)) {
        return ximg_errBadArgument;
    }
    auto* image = new (std::nothrow) ximg_imageObject;
    if (image == nullptr) {
        return ximg_errNoMemory;
    }
    image->type = type;
    image->xforms = identityXforms();
    *out = image;
    return ximg_ok;
}

int32_t ximg_image_createBound(ximg_pixelType type, ximg_rect rect, ximg_image** out) {
    if (out == nullptr) {
        return ximg_errNullArgument;
    }
    ximg_image* image = nullptr;
    int32_t status = ximg_image_create(type, &image);
    if (status < 0) {
        return status;
    }
    status = assignNewRect(image, type, 1, rect);
    if (status < 0) {
        ximg_image_release(image);
        return status;
    }
    *out = image;
    return ximg_ok;
}

void ximg_image_release(ximg_image* image) {
    if (image == nullptr) {
        return;
    }
    releasePixels(*image);
    delete image;
}

int64_t ximg_liveBuffers(void) { return liveBuffers.load(std::memory_order_relaxed); }

int32_t ximg_imageConst_getIsBound(const ximg_imageConst* image, int32_t* isBound) {
    XPLATFORM_FAULT_POINT(xfault_opImageGetIsBound);
    if (image == nullptr || isBound == nullptr) {
        return ximg_errNullArgument;
    }
    *isBound = image->pixels != nullptr ? 1 : 0;
    return ximg_ok;
}

int32_t ximg_image_getIsBound(const ximg_image* image, int32_t* isBound) {
    return ximg_imageConst_getIsBound(image, isBound);
}

int32_t ximg_imageConst_getPixelType(const ximg_imageConst* image, ximg_pixelType* type) {
    if (image == nullptr || type == nullptr) {
        return ximg_errNullArgument;
    }
    *type = image->type;
    return ximg_ok;
}

int32_t ximg_imageConst_requirePixelType(const ximg_imageConst* image, ximg_pixelType type) {
    XPLATFORM_FAULT_POINT(xfault_opImagePixelType);
    if (image == nullptr) {
        return ximg_errNullArgument;
    }
    return image->type == type ? ximg_ok : ximg_errPixelType;
}

int32_t ximg_imageConst_getRect(const ximg_imageConst* image, ximg_rect* rect) {
    if (image == nullptr || rect == nullptr) {
        return ximg_errNullArgument;
    }
    *rect = image->rect;
    return ximg_ok;
}

int32_t ximg_image_assignNewRect(ximg_image* image, int32_t channels, ximg_rect rect) {
    return assignNewRect(image, ximg_pixelU8, channels, rect);
}

int32_t ximg_image32_assignNewRect(ximg_image32* image, ximg_rect rect) {
    return assignNewRect(image, ximg_pixelU32, 1, rect);
}

int32_t ximg_imageD_assignNewRect(ximg_imageD* image, ximg_rect rect) {
    return assignNewRect(image, ximg_pixelF64, 1, rect);
}

int32_t ximg_image_copyXforms(ximg_image* destination, const ximg_imageConst* source) {
    XPLATFORM_FAULT_POINT(xfault_opImageCopyXforms);
    if (destination == nullptr || source == nullptr) {
        return ximg_errNullArgument;
    }
    destination->xforms = source->xforms;
    return ximg_ok;
}

int32_t ximg_imageConst_getXforms(const ximg_imageConst* image, ximg_xforms* xforms) {
    if (image == nullptr || xforms == nullptr) {
        return ximg_errNullArgument;
    }
    *xforms = image->xforms;
    return ximg_ok;
}

int32_t ximg_image_setXforms(ximg_image* image, const ximg_xforms* xforms) {
    if (image == nullptr || xforms == nullptr) {
        return ximg_errNullArgument;
    }
    image->xforms = *xforms;
    image->xforms.unit[sizeof image->xforms.unit - 1] = '\0';
    return ximg_ok;
}

}  // extern "C"
