// The one traversal shared by both kernels, masked and unmasked: the
// decision type (decision.hpp) is the only thing that varies.
//
// Rows fall into three bands and each row into three stretches, by which
// corner terms of the integral images exist:
//   top band     rows 0 .. ry          no row above the window (yt < 0)
//   middle band  rows ry+1 .. H-1-ry   rows yt = y-ry-1 and yb = y+ry
//   bottom band  rows H-ry .. H-1      row yt moves, yb stays at H-1
//   left stretch    columns 0 .. rx         no column left of it (xl < 0)
//   middle stretch  columns rx+1 .. W-1-rx  columns xl = x-rx-1, xr = x+rx
//   right stretch   columns W-rx .. W-1     xl moves, xr stays at W-1
// Since the effective window fits the view the regions never overlap, and
// no pixel tests its position.
//
// Where an integral view extends beyond the cut (localThreshViewReach), the
// missing terms are read from the column just left of / row just above the
// cut instead of being dropped. In the left stretch that column is the same
// for every pixel of the row, so its terms are per-row constants: for a view
// without reach they are the identities of the chain (0 for the 32-bit sums,
// +0.0 for the subtracted and -0.0 for the added square-sum term, both exact
// for every double), which leaves the arithmetic that of the dropped terms.
// In the top band the row above varies with the column, so whether a view
// reads it is a template choice made once per call.
//
// Each stretch is handed to a policy (Stretches): ScalarStretches here,
// a vector one per instruction-set target (vector_stretches.hpp), which
// decides whole steps of lanes in every stretch, so that the cost per pixel
// does not grow with the window. In the left stretch the left corner terms
// are per-row constants and in the right stretch the right ones (column
// W - 1); only the clipped column count differs from pixel to pixel.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "frame/kernel_target.hpp"
#include "frame/view_access.hpp"
#include "threshold/threshold_args.hpp"

namespace localThresh_traversal {
inline namespace LOCALTHRESH_KERNEL_TAG {

// One corner of the neighbourhood in every integral view (count only in
// masked work).
struct Corner {
    uint32_t sum;
    double sq;
    uint32_t count;
};

// The rows of the integral views that the next destination row of the
// span reads, for the vector stretches to fetch into the cache one row
// ahead (fetchAhead, vector_stretches.hpp). Only fetched, never read:
// where there is no next row in the span, or no row above its window, a
// pointer repeats a row already read, so every one is a row of its view.
struct RowsAhead {
    const uint32_t* sumBottom;
    const uint32_t* sumTop;
    const double* sqBottom;
    const double* sqTop;
    const uint32_t* countBottom;  // masked work only
    const uint32_t* countTop;
};

// The rows of the views for one destination row: the bottom row yb and,
// per view where it exists, the row yt above the window.
struct Rows {
    const uint8_t* source;
    const uint8_t* mask;
    uint8_t* destination;
    const uint32_t* sumBottom;
    const uint32_t* sumTop;
    const double* sqBottom;
    const double* sqTop;
    const uint32_t* countBottom;
    const uint32_t* countTop;
    int32_t rowCount;  // rows of the clipped neighbourhood
    RowsAhead ahead;
};

// Which views read a row above the window in the current band.
template <bool Sum, bool Sq, bool Count>
struct TopTerms {
    static constexpr bool sum = Sum;
    static constexpr bool sq = Sq;
    static constexpr bool count = Count;
};
using AllTop = TopTerms<true, true, true>;

template <bool Masked>
inline Corner bottomAt(const Rows& r, int32_t x) {
    Corner c{r.sumBottom[x], r.sqBottom[x], 0};
    if constexpr (Masked) {
        c.count = r.countBottom[x];
    }
    return c;
}

template <bool Masked, class Top>
inline Corner topAt(const Rows& r, int32_t x) {
    Corner c{0, 0.0, 0};
    if constexpr (Top::sum) {
        c.sum = r.sumTop[x];
    }
    if constexpr (Top::sq) {
        c.sq = r.sqTop[x];
    }
    if constexpr (Masked && Top::count) {
        c.count = r.countTop[x];
    }
    return c;
}

// sum(xr, yb) - sum(xl, yb) - sum(xr, yt) + sum(xl, yt) modulo 2^32, the
// row-above terms only where they exist.
template <bool HasTop>
inline uint32_t windowSum(uint32_t br, uint32_t bl, uint32_t tr, uint32_t tl) {
    if constexpr (HasTop) {
        return br - bl - tr + tl;
    } else {
        return br - bl;
    }
}

// ((sq(xr, yb) - sq(xl, yb)) - sq(xr, yt)) + sq(xl, yt), in this order.
template <bool HasTop>
inline double windowSquares(double br, double bl, double tr, double tl) {
    if constexpr (HasTop) {
        return ((br - bl) - tr) + tl;
    } else {
        return br - bl;
    }
}

template <class Decision, class Top>
inline void decidePixel(const Decision& d, const Rows& r, int32_t x, const Corner& br,
                        const Corner& bl, const Corner& tr, const Corner& tl, int32_t columns) {
    const uint32_t S = windowSum<Top::sum>(br.sum, bl.sum, tr.sum, tl.sum);
    const double Q = windowSquares<Top::sq>(br.sq, bl.sq, tr.sq, tl.sq);
    uint32_t count = 0;
    uint8_t mask = 255;
    double area = 0.0;
    if constexpr (Decision::masked) {
        count = windowSum<Top::count>(br.count, bl.count, tr.count, tl.count);
        mask = r.mask[x];
    } else {
        // Exact: the clipped area is at most W * H, far below 2^53.
        area = double(int64_t(columns) * r.rowCount);
    }
    r.destination[x] = d.decide(r.source[x], mask, S, Q, count, area);
}

// The left corner terms of the left stretch: column -1 of a view that
// reaches it, the chain's identities otherwise.
template <bool Masked, class Top>
inline void leftConstants(const Rows& r, const localThreshCutReach& reach, Corner* bl,
                          Corner* tl) {
    *bl = Corner{reach.sum.left ? r.sumBottom[-1] : 0u, reach.sqsum.left ? r.sqBottom[-1] : +0.0,
                 0u};
    *tl = Corner{0u, -0.0, 0u};
    if constexpr (Top::sum) {
        tl->sum = reach.sum.left ? r.sumTop[-1] : 0u;
    }
    if constexpr (Top::sq) {
        tl->sq = reach.sqsum.left ? r.sqTop[-1] : -0.0;
    }
    if constexpr (Masked) {
        bl->count = reach.count.left ? r.countBottom[-1] : 0u;
        if constexpr (Top::count) {
            tl->count = reach.count.left ? r.countTop[-1] : 0u;
        }
    }
}

struct Geometry {
    int32_t width;   // W
    int32_t height;  // H
    int32_t rx;
    int32_t ry;
};

// The stretches pixel by pixel: the reference and the tails of every
// vector policy (fewer pixels than one step).
struct ScalarStretches {
    // Columns begin .. end - 1 of the left stretch (end <= rx + 1): the left
    // corners are bl and tl (leftConstants), the right ones at x + rx.
    template <class Decision, class Top>
    static void left(const Decision& d, const Rows& r, int32_t begin, int32_t end, int32_t rx,
                     const Corner& bl, const Corner& tl) {
        constexpr bool masked = Decision::masked;
        for (int32_t x = begin; x < end; ++x) {
            const int32_t xr = x + rx;
            decidePixel<Decision, Top>(d, r, x, bottomAt<masked>(r, xr), bl,
                                       topAt<masked, Top>(r, xr), tl, xr + 1);
        }
    }

    // Columns begin .. end - 1 of the middle stretch, all of which have both
    // corner columns x - rx - 1 and x + rx inside the views.
    template <class Decision, class Top>
    static void middle(const Decision& d, const Rows& r, int32_t begin, int32_t end, int32_t rx) {
        constexpr bool masked = Decision::masked;
        const int32_t w = 2 * rx + 1;
        for (int32_t x = begin; x < end; ++x) {
            const int32_t xl = x - rx - 1;
            const int32_t xr = x + rx;
            decidePixel<Decision, Top>(d, r, x, bottomAt<masked>(r, xr), bottomAt<masked>(r, xl),
                                       topAt<masked, Top>(r, xr), topAt<masked, Top>(r, xl), w);
        }
    }

    // Columns begin .. width - 1 of the right stretch (begin >= width - rx):
    // the right corners stay at column width - 1, the left ones at x - rx - 1.
    template <class Decision, class Top>
    static void right(const Decision& d, const Rows& r, int32_t begin, int32_t width, int32_t rx) {
        constexpr bool masked = Decision::masked;
        const Corner br = bottomAt<masked>(r, width - 1);
        const Corner tr = topAt<masked, Top>(r, width - 1);
        for (int32_t x = begin; x < width; ++x) {
            const int32_t xl = x - rx - 1;
            decidePixel<Decision, Top>(d, r, x, br, bottomAt<masked>(r, xl), tr,
                                       topAt<masked, Top>(r, xl), width - 1 - xl);
        }
    }
};

// One destination row: the left, middle and right stretches in order.
template <class Decision, class Top, class Stretches>
void decideRow(const Decision& d, const Rows& r, const Geometry& g,
               const localThreshCutReach& reach) {
    const int32_t W = g.width;
    const int32_t rx = g.rx;
    assert(2 * rx + 1 <= W);  // the stretches never overlap

    Corner bl{}, tl{};
    leftConstants<Decision::masked, Top>(r, reach, &bl, &tl);
    Stretches::template left<Decision, Top>(d, r, 0, rx + 1, rx, bl, tl);
    if (rx + 1 < W - rx) {
        Stretches::template middle<Decision, Top>(d, r, rx + 1, W - rx, rx);
    }
    Stretches::template right<Decision, Top>(d, r, W - rx, W, rx);
}

// The integral rows destination row next reads (yb = next + ry clipped to
// the view, yt = next - ry - 1 where it exists, else yb again): the rows
// that row y of a span ending before `end` hands on, row y's own for the
// span's last row.
template <bool Masked>
RowsAhead rowsAhead(const localThreshArgs& a, const Geometry& g, int32_t y, int32_t end) {
    const int32_t next = y + 1 < end ? y + 1 : y;
    const int32_t yb = next + g.ry < g.height ? next + g.ry : g.height - 1;
    const int32_t yt = next - g.ry - 1 >= 0 ? next - g.ry - 1 : yb;
    RowsAhead ahead{};
    ahead.sumBottom = localThresh_row<uint32_t>(*a.sum, yb);
    ahead.sumTop = localThresh_row<uint32_t>(*a.sum, yt);
    ahead.sqBottom = localThresh_row<double>(*a.sqsum, yb);
    ahead.sqTop = localThresh_row<double>(*a.sqsum, yt);
    if constexpr (Masked) {
        ahead.countBottom = localThresh_row<uint32_t>(*a.count, yb);
        ahead.countTop = localThresh_row<uint32_t>(*a.count, yt);
    }
    return ahead;
}

// The rows of every view for destination row y with bottom row yb and row
// above yt (used only where a view reads it), and those the next row of
// the span (ending before `end`) reads.
template <bool Masked>
Rows rowsAt(const localThreshArgs& a, const Geometry& g, int32_t y, int32_t end, int32_t yb,
            int32_t yt, int32_t rowCount, bool sumTop, bool sqTop, bool countTop) {
    Rows r{};
    r.source = localThresh_row<uint8_t>(*a.source, y);
    r.destination = localThresh_row<uint8_t>(*a.destination, y);
    r.sumBottom = localThresh_row<uint32_t>(*a.sum, yb);
    r.sqBottom = localThresh_row<double>(*a.sqsum, yb);
    r.sumTop = sumTop ? localThresh_row<uint32_t>(*a.sum, yt) : nullptr;
    r.sqTop = sqTop ? localThresh_row<double>(*a.sqsum, yt) : nullptr;
    if constexpr (Masked) {
        r.mask = localThresh_row<uint8_t>(*a.mask, y);
        r.countBottom = localThresh_row<uint32_t>(*a.count, yb);
        r.countTop = countTop ? localThresh_row<uint32_t>(*a.count, yt) : nullptr;
    }
    r.rowCount = rowCount;
    r.ahead = rowsAhead<Masked>(a, g, y, end);
    return r;
}

template <class Fn>
void withFlag(bool flag, Fn&& fn) {
    if (flag) {
        fn(std::true_type{});
    } else {
        fn(std::false_type{});
    }
}

// The top band's rows first .. end - 1 (within 0 .. ry) of a span ending
// before `last`: a view that reaches above the cut reads row -1 there.
template <class Decision, class Stretches>
void decideTopBand(const Decision& d, const localThreshArgs& a, const Geometry& g, int32_t first,
                   int32_t end, int32_t last) {
    constexpr bool masked = Decision::masked;
    const localThreshCutReach& reach = a.reach;
    const bool countUp = masked && reach.count.up;
    withFlag(reach.sum.up, [&](auto sumUp) {
        withFlag(reach.sqsum.up, [&](auto sqUp) {
            withFlag(countUp, [&](auto cntUp) {
                using Top = TopTerms<decltype(sumUp)::value, decltype(sqUp)::value,
                                     decltype(cntUp)::value>;
                for (int32_t y = first; y < end; ++y) {
                    const int32_t yb = y + g.ry;
                    const Rows r = rowsAt<masked>(a, g, y, last, yb, -1, yb + 1, Top::sum,
                                                  Top::sq, Top::count);
                    decideRow<Decision, Top, Stretches>(d, r, g, reach);
                }
            });
        });
    });
}

// Decides every pixel of the destination rows a.rows, each row left to
// right, the stretches of each row by Stretches. The bands are those of the
// whole view (height H), so a row is decided alike whichever span holds it.
template <class Decision, class Stretches = ScalarStretches>
void traverse(const Decision& d, const localThreshArgs& a) {
    constexpr bool masked = Decision::masked;
    const int32_t W = a.destination->width;
    const int32_t H = a.destination->height;
    const int32_t first = a.rows.first;
    const int32_t end = a.rows.first + a.rows.count;
    assert(first >= 0 && a.rows.count >= 0 && end <= H);
    if (W < 1 || H < 1 || first >= end) {
        return;  // nothing to decide; the entries never get here
    }
    const int32_t w = localThresh_effectiveWindowSize(a.params->windowSize.width, W);
    const int32_t h = localThresh_effectiveWindowSize(a.params->windowSize.height, H);
    assert(w % 2 == 1 && h % 2 == 1 && w <= W && h <= H);
    const Geometry g{W, H, (w - 1) / 2, (h - 1) / 2};

    // Bands: top 0 .. ry, middle ry + 1 .. H - 1 - ry, bottom H - ry .. H - 1,
    // each cut to the span.
    // Compared by hand rather than with std::min and std::max: their
    // instances would carry no target tag (frame/kernel_target.hpp), and in
    // an unoptimised build one of the targets' copies would serve them all.
    const int32_t middleBegin = g.ry + 1;
    const int32_t bottomBegin = H - g.ry;
    const int32_t middleFirst = first > middleBegin ? first : middleBegin;
    const int32_t middleEnd = end < bottomBegin ? end : bottomBegin;
    const int32_t bottomFirst = first > bottomBegin ? first : bottomBegin;
    if (first < middleBegin) {
        decideTopBand<Decision, Stretches>(d, a, g, first, end < middleBegin ? end : middleBegin,
                                           end);
    }
    for (int32_t y = middleFirst; y < middleEnd; ++y) {
        const Rows r = rowsAt<masked>(a, g, y, end, y + g.ry, y - g.ry - 1, h, true, true, masked);
        decideRow<Decision, AllTop, Stretches>(d, r, g, a.reach);
    }
    for (int32_t y = bottomFirst; y < end; ++y) {
        const int32_t yt = y - g.ry - 1;
        const Rows r = rowsAt<masked>(a, g, y, end, H - 1, yt, H - 1 - yt, true, true, masked);
        decideRow<Decision, AllTop, Stretches>(d, r, g, a.reach);
    }
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_traversal
