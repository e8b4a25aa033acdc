// The image-level preparation: whole-image views, the rectangle the images
// share, unbound destinations given pixel memory over it, and (for the
// binarization entries) the source's coordinate transforms copied to the
// destination. The binarization and the integration entries narrow the
// rectangle in different orders, so each has its function; both are built
// from the same steps (prepare_images.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/intersect_windows.hpp"
#include "ximg.h"

// The most further inputs an entry hands over (sum, square sum, count).
inline constexpr int localThreshMaxInputs = 3;

// Whole-image views made by the preparation, for the window-level entry.
struct localThreshImageViews {
    ximg_windowConst source{};
    ximg_windowConst inputs[localThreshMaxInputs]{};
    ximg_windowConst mask{};  // meaningful only when a mask image was given
    ximg_window destination{};
};

/*
 * Prepares the images of an image-level entry. inputs are the further input
 * images in the entry's order (at most localThreshMaxInputs); mask may be
 * null (no mask). Requires source and destination given and the entry's own
 * bound tests done.
 *
 * The running rectangle is narrowed by the source, each input and then the
 * mask; the mask does not narrow the working view that the destination is
 * matched against. An unbound destination is given pixel memory over the
 * running rectangle; a bound one must share a pixel with the working view.
 * Then the whole-image views are made and the source's transforms copied.
 * Ends as failure (status < 0, returned unchanged from the imaging layer),
 * empty (a null view or no common pixel: nothing allocated, nothing copied)
 * or ready. An allocated destination stays allocated whatever follows.
 */
localThreshOutcome localThresh_prepareImages(const ximg_imageConst* source,
                                             std::span<const ximg_imageConst* const> inputs,
                                             const ximg_imageConst* mask, ximg_image* destination,
                                             localThreshImageViews* views);

// One destination of the integration entries and the whole-image view made
// of it.
struct localThreshDestination {
    ximg_image* image = nullptr;
    ximg_pixelType type = ximg_pixelNone;  // the type an unbound image is created with
    ximg_window view{};
};

/*
 * Prepares the destinations of an integration entry: narrows the rectangle
 * by each bound destination in order, and by the mask view (when given)
 * just before destination maskBefore; then gives the unbound destinations
 * pixel memory over the final rectangle, in order, and makes a whole-image
 * view of every destination. No transforms are copied. Ends as failure (a
 * layer status), empty (a null view or no common pixel, found before
 * anything is allocated) or ready. A destination bound here stays bound
 * whatever follows.
 */
localThreshOutcome localThresh_prepareDestinations(const ximg_windowConst& sourceView,
                                                   const ximg_windowConst* maskView,
                                                   size_t maskBefore,
                                                   std::span<localThreshDestination> destinations);
