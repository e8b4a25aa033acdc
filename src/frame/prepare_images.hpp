// The preparation shared by the image-level binarization entries: whole-image
// views, the common rectangle, an unbound destination bound over it, and the
// source's coordinate transforms copied to the destination.
#pragma once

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
