#include "integral/prepare_destinations.hpp"

#include <cassert>

namespace {

constexpr localThreshOutcome ended(int32_t status) { return localThreshOutcome{status, false}; }
constexpr localThreshOutcome proceed() { return localThreshOutcome{0, true}; }

// Narrows rect to what the working view shares with other, and re-points
// the working view (a fresh copy of the source view) to it.
localThreshOutcome narrow(const ximg_windowConst& sourceView, ximg_windowConst* working,
                          const ximg_windowConst& other, ximg_rect* rect) {
    int32_t noCommon = 0;
    int32_t status = ximg_windowConst_gcr(working, &other, rect, &noCommon);
    if (status < 0 || noCommon) {
        return ended(status);
    }
    *working = sourceView;
    int32_t changed = 0;
    status = ximg_windowConst_windowRect(working, *rect, &changed);
    return status < 0 ? ended(status) : proceed();
}

localThreshOutcome narrowByTarget(const ximg_windowConst& sourceView, ximg_windowConst* working,
                                  localThreshIntegralTarget& target, bool* bound,
                                  ximg_rect* rect) {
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
    return narrow(sourceView, working, ximg_window_toConst(target.view), rect);
}

localThreshOutcome narrowByMask(const ximg_windowConst& sourceView, ximg_windowConst* working,
                                const ximg_windowConst& maskView, ximg_rect* rect) {
    int32_t isNull = 0;
    const int32_t status = ximg_windowConst_getIsNull(&maskView, &isNull);
    if (status < 0 || isNull) {
        return ended(status);
    }
    return narrow(sourceView, working, maskView, rect);
}

int32_t bind(localThreshIntegralTarget& target, ximg_rect rect) {
    switch (target.type) {
        case ximg_pixelU32:
            return ximg_image32_assignNewRect(target.image, rect);
        case ximg_pixelF64:
            return ximg_imageD_assignNewRect(target.image, rect);
        default:
            return ximg_image_assignNewRect(target.image, 1, rect);
    }
}

}  // namespace

localThreshOutcome localThresh_prepareIntegralImages(const ximg_windowConst& sourceView,
                                                     const ximg_windowConst* maskView,
                                                     size_t maskBefore,
                                                     std::span<localThreshIntegralTarget> targets) {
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
            const localThreshOutcome o = narrowByMask(sourceView, &working, *maskView, &rect);
            if (!o.ready) {
                return o;
            }
        }
        const localThreshOutcome o = narrowByTarget(sourceView, &working, targets[i], &bound[i], &rect);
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
            status = bind(targets[i], rect);
            if (status < 0) {
                return ended(status);
            }
        }
    }
    for (localThreshIntegralTarget& target : targets) {
        status = ximg_window_init(&target.view, target.image);
        if (status < 0) {
            return ended(status);
        }
    }
    return proceed();
}
