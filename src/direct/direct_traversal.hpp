// The traversal shared by the direct kernels: running column sums over the
// rows of the current vertical range, updated lazily as each column enters
// the horizontal window, and a horizontal window sum slid along each row.
// What a column holds and how a pixel is decided is the window's business
// (the Window parameter); the order of updates and writes is fixed here.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "frame/view_access.hpp"
#include "localthresh.h"
#include "ximg.h"

// The fixed quantities of one call.
struct localThreshDirectGeometry {
    int32_t width;   // W
    int32_t height;  // H
    int32_t rx;      // half the effective window width
    int32_t ry;      // half the effective window height
};

// Rows first .. first + count - 1 of a view: the strip a kernel produces.
struct localThreshRowRange {
    int32_t first;
    int32_t count;
};

// The rows a strip starting at row `first` adds to its zeroed columns before
// its first row: those the row before it leaves in the vertical range,
// max(0, first - 1 - ry) .. min(H - 1, first - 1 + ry), which for first 0
// are the pre-load rows 0 .. ry - 1. Integer column sums are exact, so a
// strip seeded so decides every row as a sweep from row 0 does.
inline localThreshRowRange localThresh_seedRows(const localThreshDirectGeometry& g, int32_t first) {
    const int64_t from = std::max<int64_t>(0, int64_t(first) - 1 - g.ry);
    const int64_t to = std::min<int64_t>(g.height - 1, int64_t(first) - 1 + g.ry);
    return localThreshRowRange{int32_t(from), int32_t(std::max<int64_t>(0, to - from + 1))};
}

inline localThreshDirectGeometry localThresh_directGeometry(const ximg_windowConst& source,
                                                            const localThreshParams& params) {
    const int32_t w = localThresh_effectiveWindowSize(params.windowSize.width, source.width);
    const int32_t h = localThresh_effectiveWindowSize(params.windowSize.height, source.height);
    assert(w >= 1 && h >= 1 && (w & 1) && (h & 1));
    return localThreshDirectGeometry{source.width, source.height, w >> 1, h >> 1};
}

/*
 * Produces destination rows rows.first .. rows.first + rows.count - 1, each
 * from column 0 to W - 1, and writes each of their pixels exactly once with
 * window.decide(x, n); the bytes of a row do not depend on the range it is
 * produced in (localThresh_seedRows).
 *
 * Window must provide:
 *   preloadRow(r)                  add row r to every column (the seed rows);
 *   selectRows(y, entering, leaving)  the centre row and the rows that enter
 *                                  and leave the vertical range for row y,
 *                                  -1 for an absent one;
 *   resetWindow()                  clear the horizontal window sums;
 *   enterColumn(c)                 update column c for the selected rows, then
 *                                  add it to the window sums;
 *   leaveColumn(c)                 subtract column c from the window sums;
 *   decide(x, n)                   the output byte of pixel x of the centre
 *                                  row, n being the clipped neighbourhood's
 *                                  pixel count.
 *
 * The three bands (top: no leaving row; middle; bottom: no entering row) and
 * the stretches of each row are told apart by tests rather than by separate
 * loops; the order of updates and writes is the same either way.
 */
template <class Window>
void localThresh_directSweep(const localThreshDirectGeometry& g, const ximg_window& destination,
                             Window& window, localThreshRowRange rows) {
    assert(rows.first >= 0 && rows.count >= 0 && rows.count <= g.height - rows.first);
    const int32_t lastRow = g.height - 1;
    const int32_t lastColumn = g.width - 1;
    const localThreshRowRange seed = localThresh_seedRows(g, rows.first);
    for (int32_t r = seed.first; r < seed.first + seed.count; ++r) {
        window.preloadRow(r);
    }
    for (int32_t y = rows.first; y < rows.first + rows.count; ++y) {
        // Compared as y <= lastRow - ry rather than y + ry <= lastRow so that
        // views near 2^31 rows cannot overflow.
        const bool rowEnters = y <= lastRow - g.ry;
        const int32_t entering = rowEnters ? y + g.ry : -1;
        const int32_t leaving = y > g.ry ? y - g.ry - 1 : -1;
        const int64_t nRows = std::min<int64_t>(lastRow, int64_t(y) + g.ry) -
                              std::max<int64_t>(0, int64_t(y) - g.ry) + 1;
        window.selectRows(y, entering, leaving);
        window.resetWindow();
        for (int32_t c = 0; c < g.rx; ++c) {
            window.enterColumn(c);
        }
        int32_t nCols = g.rx;
        uint8_t* out = localThresh_row<uint8_t>(destination, y);
        for (int32_t x = 0; x <= lastColumn; ++x) {
            if (x <= lastColumn - g.rx) {
                window.enterColumn(x + g.rx);
                ++nCols;
            }
            if (x > g.rx) {
                window.leaveColumn(x - g.rx - 1);
                --nCols;
            }
            out[x] = window.decide(x, int64_t(nCols) * nRows);
        }
    }
}

// The whole view, rows 0 .. H - 1.
template <class Window>
void localThresh_directSweep(const localThreshDirectGeometry& g, const ximg_window& destination,
                             Window& window) {
    localThresh_directSweep(g, destination, window, localThreshRowRange{0, g.height});
}
