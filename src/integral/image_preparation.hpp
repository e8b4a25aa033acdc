// The image level of the integration: the tests of the images and the
// preparation of the destinations, shared by the single-threaded exports
// and the threaded entry, so that all of them allocate and refuse alike.
#pragma once

#include "frame/prepare_images.hpp"
#include "ximg.h"

// The whole-image views an image-level integration hands to its window
// level. mask and count are meaningful only for masked work.
struct localThreshIntegrationViews {
    ximg_windowConst source{};
    ximg_windowConst mask{};
    ximg_windowConst sum{};
    ximg_windowConst sqsum{};
    ximg_windowConst count{};
};

/*
 * Tests and prepares the images of an image-level integration: unmasked
 * when mask and count are both null, masked when both are given. In this
 * order: bound tests of the source and the mask (an unbound one gives
 * xip_localThresh_errUnbound); pixel types of the source, the mask, sum,
 * sqsum and count (ximg_errPixelType); whole-image views of the source and
 * the mask; then localThresh_prepareDestinations, which narrows the
 * rectangle by the bound destinations (masked: sum, sqsum, the mask, then
 * count) and gives the unbound ones pixel memory over what remains. No
 * transforms are copied. Requires every other pointer given.
 */
localThreshOutcome localThresh_prepareIntegration(const ximg_imageConst* source,
                                                  const ximg_imageConst* mask, ximg_image32* sum,
                                                  ximg_imageD* sqsum, ximg_image32* count,
                                                  localThreshIntegrationViews* views);
