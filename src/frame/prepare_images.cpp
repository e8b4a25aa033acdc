#include "frame/prepare_images.hpp"

#include <cassert>

namespace {

constexpr localThreshOutcome ended(int32_t status) { return localThreshOutcome{status, false}; }
constexpr localThreshOutcome proceed() { return localThreshOutcome{0, true}; }

// Narrows rect to what the working view shares with other, and re-points
// the working view (a fresh copy of the source view) to it when asked.
localThreshOutcome narrowTo(const ximg_windowConst& source, ximg_windowConst* working,
                            const ximg_windowConst& other, bool repointWorking, ximg_rect* rect) {
    int32_t noCommon = 0;
    int32_t status = ximg_windowConst_gcr(working, &other, rect, &noCommon);
    if (status < 0 || noCommon) {
        return ended(status);
    }
    if (!repointWorking) {
        return proceed();
    }
    *working = source;
    int32_t changed = 0;
    status = ximg_windowConst_windowRect(working, *rect, &changed);
    return status < 0 ? ended(status) : proceed();
}

// A view's null test; a null view ends the preparation.
localThreshOutcome notNull(const ximg_windowConst& view) {
    int32_t isNull = 0;
    const int32_t status = ximg_windowConst_getIsNull(&view, &isNull);
    return status < 0 || isNull ? ended(status) : proceed();
}

// Narrows rect (and, when asked, the working view) by a whole image, as
// narrowTo, after making its view and testing it for null.
localThreshOutcome narrow(const ximg_windowConst& source, ximg_windowConst* working,
                          const ximg_imageConst* image, bool repointWorking, ximg_rect* rect) {
    ximg_windowConst view{};
    const int32_t status = ximg_windowConst_init(&view, image);
    if (status < 0) {
        return ended(status);
    }
    const localThreshOutcome shown = notNull(view);
    return shown.ready ? narrowTo(source, working, view, repointWorking, rect) : shown;
}

// Pixel memory of the given type for an unbound image, over rect.
int32_t bind(ximg_image* image, ximg_pixelType type, ximg_rect rect) {
    switch (type) {
        case ximg_pixelU32:
            return ximg_image32_assignNewRect(image, rect);
        case ximg_pixelF64:
            return ximg_imageD_assignNewRect(image, rect);
        default:
            assert(type == ximg_pixelU8);
            return ximg_image_assignNewRect(image, 1, rect);
    }
}

// Binds an unbound destination over rect, or checks that a bound one shares
// a pixel with the working view.
localThreshOutcome prepareDestination(ximg_image* destination, const ximg_windowConst& working,
                                      ximg_rect rect) {
    int32_t bound = 0;
    int32_t status = ximg_image_getIsBound(destination, &bound);
    if (status < 0) {
        return ended(status);
    }
    if (!bound) {
        status = bind(destination, ximg_pixelU8, rect);
        return status < 0 ? ended(status) : proceed();
    }
    // The destination keeps its memory, size and place; it only has to
    // share a pixel with the working view (the mask takes no part).
    ximg_rect common{};
    ximg_windowConst ignored = working;
    return narrow(working, &ignored, destination, false, &common);
}

int32_t makeViews(const ximg_imageConst* source, std::span<const ximg_imageConst* const> inputs,
                  const ximg_imageConst* mask, ximg_image* destination,
                  localThreshImageViews* views) {
    int32_t status = ximg_windowConst_init(&views->source, source);
    for (size_t i = 0; status >= 0 && i < inputs.size(); ++i) {
        status = ximg_windowConst_init(&views->inputs[i], inputs[i]);
    }
    if (status >= 0) {
        status = ximg_window_init(&views->destination, destination);
    }
    if (status >= 0 && mask != nullptr) {
        status = ximg_windowConst_init(&views->mask, mask);
    }
    return status;
}


// Narrows rect and the working view by a destination that is bound; an
// unbound one takes no part.
localThreshOutcome narrowByDestination(const ximg_windowConst& sourceView, ximg_windowConst* working,
                                       localThreshDestination& target, bool* bound, ximg_rect* rect) {
    int32_t isBound = 0;
    const int32_t status = ximg_image_getIsBound(target.image, &isBound);
    if (status < 0) {
        return ended(status);
    }
    *bound = isBound != 0;
    if (!*bound) {
        return proceed();
    }
    const int32_t viewStatus = ximg_window_init(&target.view, target.image);
    if (viewStatus < 0) {
        return ended(viewStatus);
    }
    return narrowTo(sourceView, working, ximg_window_toConst(target.view), true, rect);
}

}  // namespace

localThreshOutcome localThresh_prepareImages(const ximg_imageConst* source,
                                             std::span<const ximg_imageConst* const> inputs,
                                             const ximg_imageConst* mask, ximg_image* destination,
                                             localThreshImageViews* views) {
    assert(source != nullptr && destination != nullptr && views != nullptr);
    assert(inputs.size() <= localThreshMaxInputs);

    ximg_windowConst sourceView{};
    int32_t status = ximg_windowConst_init(&sourceView, source);
    if (status < 0) {
        return ended(status);
    }
    const localThreshOutcome shown = notNull(sourceView);
    if (!shown.ready) {
        return shown;
    }
    ximg_windowConst working = sourceView;
    ximg_rect rect{};
    status = ximg_windowConst_getWindow(&working, &rect);
    if (status < 0) {
        return ended(status);
    }
    for (const ximg_imageConst* input : inputs) {
        const localThreshOutcome o = narrow(sourceView, &working, input, true, &rect);
        if (!o.ready) {
            return o;
        }
    }
    if (mask != nullptr) {
        const localThreshOutcome o = narrow(sourceView, &working, mask, false, &rect);
        if (!o.ready) {
            return o;
        }
    }

    const localThreshOutcome destinationReady = prepareDestination(destination, working, rect);
    if (!destinationReady.ready) {
        return destinationReady;
    }
    status = makeViews(source, inputs, mask, destination, views);
    if (status < 0) {
        return ended(status);
    }
    status = ximg_image_copyXforms(destination, source);
    if (status < 0) {
        return ended(status);
    }
    return proceed();
}

localThreshOutcome localThresh_prepareDestinations(const ximg_windowConst& sourceView,
                                                   const ximg_windowConst* maskView,
                                                   size_t maskBefore,
                                                   std::span<localThreshDestination> targets) {
    constexpr size_t maxTargets = 3;
    assert(targets.size() <= maxTargets);
    bool bound[maxTargets] = {};

    ximg_windowConst working = sourceView;
    ximg_rect rect{};
    int32_t status = ximg_windowConst_getWindow(&working, &rect);
    if (status < 0) {
        return ended(status);
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        if (maskView != nullptr && i == maskBefore) {
            localThreshOutcome o = notNull(*maskView);
            if (o.ready) {
                o = narrowTo(sourceView, &working, *maskView, true, &rect);
            }
            if (!o.ready) {
                return o;
            }
        }
        const localThreshOutcome o = narrowByDestination(sourceView, &working, targets[i], &bound[i], &rect);
        if (!o.ready) {
            return o;
        }
    }

    status = ximg_windowConst_getWindow(&working, &rect);
    if (status < 0) {
        return ended(status);
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        if (!bound[i]) {
            status = bind(targets[i].image, targets[i].type, rect);
            if (status < 0) {
                return ended(status);
            }
        }
    }
    for (localThreshDestination& target : targets) {
        status = ximg_window_init(&target.view, target.image);
        if (status < 0) {
            return ended(status);
        }
    }
    return proceed();
}
