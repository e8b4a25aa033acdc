// The first tests of every entry: required arguments present, views with
// pixel memory, input images bound. Each returns 0 or
// xip_localThresh_errUnbound; the entries call them in their own orders.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "localthresh.h"
#include "ximg.h"

// Every required pointer is given.
template <class... P>
inline bool localThresh_allGiven(const P*... pointers) {
    return ((pointers != nullptr) && ...);
}

// Views tested in the order given: the first without pixel memory fails.
inline int32_t localThresh_testPixelMemory(std::initializer_list<const void*> firstPixels) {
    for (const void* p : firstPixels) {
        if (p == nullptr) {
            return xip_localThresh_errUnbound;
        }
    }
    return 0;
}

// Images tested in the order given: a layer failure is returned, the first
// unbound image fails with xip_localThresh_errUnbound.
inline int32_t localThresh_testBound(std::initializer_list<const ximg_imageConst*> images) {
    for (const ximg_imageConst* image : images) {
        int32_t bound = 0;
        const int32_t status = ximg_imageConst_getIsBound(image, &bound);
        if (status < 0) {
            return status;
        }
        if (!bound) {
            return xip_localThresh_errUnbound;
        }
    }
    return 0;
}

// Images tested in the order given for the pixel type each must have; the
// first failure (ximg_errPixelType from the imaging layer) is returned.
// The image-level entries make their views from these images and read them
// as that type, so an image of another type would be read past its rows.
inline int32_t localThresh_testPixelTypes(
    std::initializer_list<std::pair<const ximg_imageConst*, ximg_pixelType>> images) {
    for (const auto& [image, type] : images) {
        const int32_t status = ximg_imageConst_requirePixelType(image, type);
        if (status < 0) {
            return status;
        }
    }
    return 0;
}
