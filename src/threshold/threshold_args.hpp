// What a window-level binarization entry hands to a threshold kernel.
#pragma once

#include <cstdint>

#include "localthresh.h"
#include "ximg.h"

// Whether one integral view extends beyond the cut: it holds the column just
// left of the cut's first column (left) and the row just above its first row
// (up). An integral image built from a larger window than the cut has its
// origin there, so the neighbourhoods clipped at the cut's left or top edge
// must read their corner terms from that column or row; a view that starts
// at the cut is taken to have its origin at the cut, and those terms are
// dropped.
struct localThreshViewReach {
    bool left = false;
    bool up = false;
};

// The reach of the three integral views; all false is the plain case where
// the cut starts at the integral images' origin.
struct localThreshCutReach {
    localThreshViewReach sum;
    localThreshViewReach sqsum;
    localThreshViewReach count;
};

// The destination rows a kernel call decides: first .. first + count - 1.
// A row's decision depends only on its own position in the whole view, so
// strips of rows decided by separate calls (on separate threads) give the
// bytes of one call over all rows.
struct localThreshRowSpan {
    int32_t first = 0;
    int32_t count = 0;
};

/*
 * The kernel's only input. The first seven members are the parameter record
 * and the entry's cut copies of the views; the eighth tells where the
 * integral views extend beyond the cut, the ninth which rows to decide.
 * What an entry guarantees:
 *  - params has passed validation (odd window sizes, minOffset >= 0);
 *  - source, sum, sqsum and destination are given with pixel memory;
 *  - count and mask are both null (unmasked) or both given (masked);
 *  - every given view has the destination's width and height, at least 1 x 1,
 *    and element (x, y) of each is the same plane position;
 *  - where reach says so, element -1 of every row (left) and row -1 (up) of
 *    that view are valid memory of the same integral image;
 *  - 0 <= rows.first, 0 <= rows.count and rows.first + rows.count <= the
 *    destination's height (all rows: {0, height}).
 * The record and the views live in the entry's call frame; kernels keep
 * nothing.
 */
struct localThreshArgs {
    const localThreshParams* params = nullptr;
    const ximg_windowConst* source = nullptr;       // uint8_t
    const ximg_windowConst* sum = nullptr;          // uint32_t, modulo 2^32
    const ximg_windowConst* sqsum = nullptr;        // double
    const ximg_windowConst* count = nullptr;        // uint32_t; masked work only
    const ximg_window* destination = nullptr;       // uint8_t, written
    const ximg_windowConst* mask = nullptr;         // uint8_t; masked work only
    localThreshCutReach reach{};
    localThreshRowSpan rows{};
};

/*
 * Where the caller's integral view reaches beyond its cut copy. Requires the
 * cut to lie inside the caller's view (localThresh_intersectWindows makes
 * it so). Reads only the views' plane positions; calls no layer function.
 */
inline localThreshViewReach localThresh_viewReach(const ximg_windowConst& view,
                                                  const ximg_windowConst& cut) {
    return localThreshViewReach{view.x < cut.x, view.y < cut.y};
}

// The two threshold kernels. Each decides every pixel of the destination
// rows args->rows, row by row, and writes nothing else; the views are only
// read. Requires the guarantees above. Returns 0; there is no failure path.
int32_t localThresh_niblackKernel(const localThreshArgs* args);
int32_t localThresh_sauvolaKernel(const localThreshArgs* args);

// Calls the kernel that params->mode selects and returns its status;
// xip_localThresh_errBadMode for any other mode (validation refuses those
// first, so this is a guard, not a path callers see).
int32_t localThresh_runKernel(const localThreshArgs* args);

// localThresh_runKernel on up to `threads` threads (>= 1): args->rows cut
// into strips (frame/strip_runner.hpp), each decided by the same kernel of
// the target chosen once on the calling thread. The integral images are
// only read and each strip writes only its own destination rows, so the
// bytes are those of one call for every thread count and split. Returns 0
// (the kernels have no failure path) or errBadMode as above; every thread
// started has ended.
int32_t localThresh_runKernelThreaded(const localThreshArgs* args, int32_t threads);
