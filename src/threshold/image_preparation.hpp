// The image level of the binarization from integral images: the tests of
// the images and their preparation, shared by the single-threaded exports
// and the threaded entry, so that all of them allocate, copy and refuse
// alike.
#pragma once

#include "frame/prepare_images.hpp"
#include "ximg.h"

/*
 * Tests and prepares the images of an image-level binarization from
 * integral images: unmasked when mask and count are both null, masked when
 * both are given. In this order: bound tests of the source, the mask, sum,
 * sqsum and the count (an unbound one gives xip_localThresh_errUnbound);
 * pixel types of the same images and the destination (ximg_errPixelType);
 * then localThresh_prepareImages with the further inputs sum, sqsum (and
 * count) and the mask, which gives an unbound destination pixel memory and
 * copies the source's transforms to it. On ready, views holds whole-image
 * views of the source, the inputs in that order, the mask (when given) and
 * the destination. Requires every other pointer given.
 */
localThreshOutcome localThresh_prepareImagesFromIntegrals(const ximg_imageConst* source,
                                                          const ximg_imageConst* mask,
                                                          const ximg_image32* sum,
                                                          const ximg_imageD* sqsum,
                                                          const ximg_image32* count,
                                                          ximg_image* destination,
                                                          localThreshImageViews* views);
