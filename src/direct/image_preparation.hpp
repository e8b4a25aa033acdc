// The image level of the direct road: the tests of the images and their
// preparation, shared by xip_localThresh_binarizeImage8 and the image level
// of the options entry, so that both allocate, copy and refuse alike.
#pragma once

#include "frame/prepare_images.hpp"
#include "ximg.h"

/*
 * Tests and prepares the images of an image-level direct binarization. In
 * this order: the source's bound test (xip_localThresh_errUnbound); the
 * mask's bound state, when a mask is given (a layer failure is returned; an
 * unbound mask is taken for no mask); pixel types of the source, the
 * destination and then the mask in use (ximg_errPixelType); then
 * localThresh_prepareImages with no further inputs and the mask in use,
 * which gives an unbound destination pixel memory and copies the source's
 * transforms to it. On ready, views holds the whole-image views and
 * *masked tells whether views->mask is to be handed on. Requires source and
 * destination given.
 */
localThreshOutcome localThresh_prepareDirectImages(const ximg_imageConst* source,
                                                   const ximg_imageConst* mask,
                                                   ximg_image* destination,
                                                   localThreshImageViews* views, bool* masked);
