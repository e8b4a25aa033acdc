// The cut of a window-level entry's views to the rectangle they all share.
#pragma once

#include <cstdint>
#include <span>

#include "ximg.h"

// One further view of a call with the copy it is cut into: a read-only input
// or the writable destination. Exactly one of the two pairs is set.
struct localThreshViewSlot {
    const ximg_windowConst* input = nullptr;
    ximg_windowConst* inputCut = nullptr;
    const ximg_window* output = nullptr;
    ximg_window* outputCut = nullptr;

    static localThreshViewSlot reading(const ximg_windowConst* view, ximg_windowConst* cut) {
        return localThreshViewSlot{view, cut, nullptr, nullptr};
    }
    static localThreshViewSlot writing(const ximg_window* view, ximg_window* cut) {
        return localThreshViewSlot{nullptr, nullptr, view, cut};
    }
};

// How a preparation step ended: failure (status < 0), empty (status >= 0,
// !ready: a view is null or the views share no pixel; nothing may be
// written) or ready.
struct localThreshOutcome {
    int32_t status = 0;
    bool ready = false;
};

/*
 * Cuts copies of the source and of every further view, in order, to the
 * rectangle common to all of them. Null tests run first (source, then each
 * further view in order), then the common rectangle is narrowed view by view,
 * then the copies are cut. The caller's views are never changed.
 * Requires every pointer given and every view with pixel memory (the
 * entries' own pixel-memory tests come first).
 * On ready every copy covers the same rectangle of at least one pixel, so
 * that element (x, y) of every copy is the same plane position. On failure
 * or empty the copies must not be used.
 */
localThreshOutcome localThresh_intersectWindows(const ximg_windowConst* source,
                                                ximg_windowConst* sourceCut,
                                                std::span<const localThreshViewSlot> further);
