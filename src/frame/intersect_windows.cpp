#include "frame/intersect_windows.hpp"

#include <cassert>

namespace {

constexpr localThreshOutcome ended(int32_t status) { return localThreshOutcome{status, false}; }

// Null test of one further view, with the call that fits its kind.
int32_t testNull(const localThreshViewSlot& slot, int32_t* isNull) {
    return slot.output != nullptr ? ximg_window_getIsNull(slot.output, isNull)
                                  : ximg_windowConst_getIsNull(slot.input, isNull);
}

ximg_windowConst asConst(const localThreshViewSlot& slot) {
    return slot.output != nullptr ? ximg_window_toConst(*slot.output) : *slot.input;
}

int32_t cut(const localThreshViewSlot& slot, ximg_rect rect) {
    int32_t changed = 0;
    if (slot.output != nullptr) {
        *slot.outputCut = *slot.output;
        return ximg_window_windowRect(slot.outputCut, rect, &changed);
    }
    *slot.inputCut = *slot.input;
    return ximg_windowConst_windowRect(slot.inputCut, rect, &changed);
}

}  // namespace

localThreshOutcome localThresh_intersectWindows(const ximg_windowConst* source,
                                                ximg_windowConst* sourceCut,
                                                std::span<const localThreshViewSlot> further) {
    assert(source != nullptr && sourceCut != nullptr);
    int32_t flag = 0;
    int32_t status = ximg_windowConst_getIsNull(source, &flag);
    if (status < 0 || flag) {
        return ended(status);
    }
    for (const localThreshViewSlot& slot : further) {
        status = testNull(slot, &flag);
        if (status < 0 || flag) {
            return ended(status);
        }
    }

    ximg_windowConst working = *source;
    ximg_rect rect{};
    status = ximg_windowConst_getWindow(&working, &rect);
    if (status < 0) {
        return ended(status);
    }
    for (const localThreshViewSlot& slot : further) {
        const ximg_windowConst other = asConst(slot);
        status = ximg_windowConst_gcr(&working, &other, &rect, &flag);
        if (status < 0 || flag) {
            return ended(status);
        }
        working = *source;
        int32_t changed = 0;
        status = ximg_windowConst_windowRect(&working, rect, &changed);
        if (status < 0) {
            return ended(status);
        }
    }

    *sourceCut = *source;
    int32_t changed = 0;
    status = ximg_windowConst_windowRect(sourceCut, rect, &changed);
    if (status < 0) {
        return ended(status);
    }
    for (const localThreshViewSlot& slot : further) {
        status = cut(slot, rect);
        if (status < 0) {
            return ended(status);
        }
    }
    return localThreshOutcome{status, true};
}
