// Image-level preparation of the integration entries: the rectangle common
// to the source, the mask and the bound destinations, and pixel memory for
// the unbound destinations over exactly that rectangle.
#pragma once

#include <cstddef>
#include <span>

#include "frame/intersect_windows.hpp"
#include "ximg.h"

// One destination integral image and the whole-image view made of it.
struct localThreshIntegralTarget {
    ximg_image* image = nullptr;
    ximg_pixelType type = ximg_pixelNone;  // the type an unbound image is created with
    ximg_window view{};
};

/*
 * Narrows the rectangle by each bound target in order, and by the mask view
 * (when given) just before target maskBefore; then binds the unbound targets
 * over the final rectangle, in order, and makes a whole-image view of every
 * target. No transforms are copied. Ends as failure (a layer status), empty
 * (a null view or no common pixel, found before anything is allocated) or
 * ready. A target bound here stays bound whatever follows.
 */
localThreshOutcome localThresh_prepareIntegralImages(const ximg_windowConst& sourceView,
                                                     const ximg_windowConst* maskView,
                                                     size_t maskBefore,
                                                     std::span<localThreshIntegralTarget> targets);
