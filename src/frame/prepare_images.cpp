#include "frame/prepare_images.hpp"

#include <cassert>

namespace {

constexpr localThreshOutcome ended(int32_t status) { return localThreshOutcome{status, false}; }

// The rectangle a whole image shares with the working view. Ends the
// preparation on a null view or no common pixel.
localThreshOutcome shareWith(const ximg_imageConst* image, const ximg_windowConst& working,
                             ximg_rect* common) {
    ximg_windowConst view{};
    int32_t status = ximg_windowConst_init(&view, image);
    if (status < 0) {
        return ended(status);
    }
    int32_t flag = 0;
    status = ximg_windowConst_getIsNull(&view, &flag);
    if (status < 0 || flag) {
        return ended(status);
    }
    status = ximg_windowConst_gcr(&working, &view, common, &flag);
    if (status < 0 || flag) {
        return ended(status);
    }
    return localThreshOutcome{0, true};
}

// Narrows rect to the part the working view shares with a whole image, and
// re-points the working view (a fresh copy of the source view) to it when
// asked.
localThreshOutcome narrow(const ximg_windowConst& source, ximg_windowConst* working,
                          const ximg_imageConst* image, bool repointWorking, ximg_rect* rect) {
    const localThreshOutcome shared = shareWith(image, *working, rect);
    if (!shared.ready || !repointWorking) {
        return shared;
    }
    *working = source;
    int32_t changed = 0;
    const int32_t status = ximg_windowConst_windowRect(working, *rect, &changed);
    return status < 0 ? ended(status) : localThreshOutcome{0, true};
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
        status = ximg_image_assignNewRect(destination, 1, rect);
        return status < 0 ? ended(status) : localThreshOutcome{0, true};
    }
    // The destination keeps its memory, size and place; it only has to
    // share a pixel with the working view (the mask takes no part).
    ximg_rect common{};
    return shareWith(destination, working, &common);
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
    int32_t flag = 0;
    status = ximg_windowConst_getIsNull(&sourceView, &flag);
    if (status < 0 || flag) {
        return ended(status);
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
    return localThreshOutcome{0, true};
}
