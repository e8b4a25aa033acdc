// The certified direct sweep, once over a float lanes type V: each row
// updates its columns (entering row added, leaving row subtracted) a few
// groups ahead of the window that slides along the row V::count pixels per
// step, the window sums of V::count neighbours being a running sum of
// (column entering - column leaving). Under a mask, a group whose windows
// are all whole and wholly included decides as an unmasked one. Integer
// sums are exact in any order, so the statistics are the scalar kernels';
// the decision is certified_decision.hpp, with the exact decision for unsure
// lanes, so the bytes are the scalar kernels' too.
//
// A strip (call.first, call.count) seeds its columns from the rows above
// it, the ones the rows before it would have left there, so that every split
// of a view into strips writes the same bytes.
#pragma once

#include <cstring>
#include <type_traits>

#include "direct/certified_call.hpp"
#include "direct/sweep_rows.hpp"
#include "certified/certified_decision.hpp"
#include "frame/kernel_target.hpp"

namespace localThresh_certified {
inline namespace LOCALTHRESH_KERNEL_TAG {

// The running square sum of a row's windows: words modulo 2^32, or (Wide)
// 64-bit lanes.
template <class V, bool Wide>
struct SquareCarry {
    typename V::Words words;
};
template <class V>
struct SquareCarry<V, true> {
    typename V::Wide wide;
};

// The window square sums of one group's lanes, kept for its unsure lanes.
template <class V, bool Wide>
struct GroupSquares {
    typename V::Words q;
    uint64_t lane(int32_t i) const {
        uint32_t lanes[V::count];
        V::store(reinterpret_cast<int32_t*>(lanes), q);
        return lanes[i];
    }
};
template <class V>
struct GroupSquares<V, true> {
    typename V::Wide low;  // lanes 0 .. V::count / 2 - 1
    typename V::Wide high;
    uint64_t lane(int32_t i) const {
        uint64_t lanes[V::count];
        V::storeWide(lanes, low);
        V::storeWide(lanes + V::count / 2, high);
        return lanes[i];
    }
};

template <class V, class Decision, bool Masked, bool Wide>
class CertifiedSweep {
public:
    using Words = typename V::Words;
    using Mask = typename V::Mask;
    using Counts = typename Decision::Counts;

    CertifiedSweep(const localThreshCertifiedCall& call, const Decision& decision)
        : c_(call), decision_(decision) {}

    // Each row's column update runs just ahead of its decisions, so that
    // the columns a group reads are still in the nearest cache.
    void run() const {
        for (int32_t r = c_.seedFirst; r < c_.seedFirst + c_.seedCount; ++r) {
            ColumnUpdate seed = columnUpdate(r, -1);
            updateThrough(seed, c_.width);
        }
        for (int32_t y = c_.first; y < c_.first + c_.count; ++y) {
            const localThreshRowStep step = localThresh_rowStep(y, c_.height, c_.ry);
            decideRow(y, step.rows, columnUpdate(step.entering, step.leaving));
        }
    }

private:
    const uint8_t* sourceRow(int32_t y) const {
        return localThresh_sweepRow(c_.source, c_.sourceStride, y, c_.zeroRow);
    }
    const uint8_t* maskRow(int32_t y) const {
        return localThresh_sweepRow(c_.mask, c_.maskStride, y, c_.zeroRow);
    }

    // One row's update of the columns: row `in` added, row `out`
    // subtracted (absent rows read as zeros), columns 0 .. done - 1 done.
    // A value the row's loop keeps: the loop's stores, bytes among them,
    // could otherwise be any of the fields it reads, which would then be
    // read again after every store.
    struct ColumnUpdate {
        uint32_t* sums;
        uint32_t* squares;
        uint32_t* counts;  // masked only
        const uint8_t* in;
        const uint8_t* out;
        const uint8_t* inMask;
        const uint8_t* outMask;
        int32_t width;
        int32_t done;
    };

    ColumnUpdate columnUpdate(int32_t entering, int32_t leaving) const {
        return ColumnUpdate{c_.columnSums, c_.columnSquareSums, c_.columnCounts,
                            sourceRow(entering), sourceRow(leaving), Masked ? maskRow(entering) : nullptr,
                            Masked ? maskRow(leaving) : nullptr, c_.width, 0};
    }

    // Updates the columns from u.done through at least limit - 1 (all of
    // them from width - V::count on). Contributions are p & mask, counts
    // mask >> 7; the square difference (in - out)(in + out) is exact modulo
    // 2^32.
    // (This and the group steps below are inlined whatever the compiler's
    // growth limits: with one more template choice of the sweep they were
    // left as calls in every group, 30% slower.)
    [[gnu::always_inline]] static void updateThrough(ColumnUpdate& u, int32_t limit) {
        for (; u.done < limit && u.done <= u.width - V::count; u.done += V::count) {
            const int32_t x = u.done;
            Words a = V::loadBytes(u.in + x);
            Words b = V::loadBytes(u.out + x);
            if constexpr (Masked) {
                const Words am = V::loadBytes(u.inMask + x);
                const Words bm = V::loadBytes(u.outMask + x);
                a = V::bitAnd(a, am);
                b = V::bitAnd(b, bm);
                V::storeColumns(u.counts + x, V::add(V::loadColumns(u.counts + x),
                                                     V::sub(V::shiftRight(am, 7), V::shiftRight(bm, 7))));
            }
            const Words difference = V::sub(a, b);
            V::storeColumns(u.sums + x, V::add(V::loadColumns(u.sums + x), difference));
            const Words squareDifference = V::mul(difference, V::add(a, b));  // exact: |.| <= 65025
            V::storeColumns(u.squares + x, V::add(V::loadColumns(u.squares + x), squareDifference));
        }
        if (u.done < limit) {
            for (; u.done < u.width; ++u.done) {
                const int32_t x = u.done;
                uint32_t a = u.in[x];
                uint32_t b = u.out[x];
                if constexpr (Masked) {
                    a &= u.inMask[x];
                    b &= u.outMask[x];
                    u.counts[x] += (uint32_t(u.inMask[x]) >> 7) - (uint32_t(u.outMask[x]) >> 7);
                }
                u.sums[x] += a - b;
                u.squares[x] += a * a - b * b;
            }
        }
    }

    // The running state of one row's decisions, a value of the row's loop
    // as ColumnUpdate is.
    struct Row {
        ColumnUpdate update;
        Words sumCarry;
        SquareCarry<V, Wide> squareCarry;
        Words countCarry;
        const uint8_t* centre;
        const uint8_t* centreMask;
        uint8_t* out;
        int32_t rx;
        Words high;
        Words low;
        Words maskedOut;
        Words rows;         // the window's rows, in every lane
        bool wholeAllowed;  // whether a whole window holds two pixels or more
        Decision decision;
    };

    // How far the column update runs ahead of the columns a group reads:
    // a load of columns stored a moment before would wait for the stores
    // (a load that straddles two stores cannot be forwarded from them).
    static constexpr int32_t updateLead = 8 * V::count;

    // Out of line, with every value its loop reads in the local row: once
    // inlined into run(), some instances kept the sweep's values in the
    // registers the group loop needs (masked Niblack at window 15 took 1.8
    // times the unmasked time, against 1.5 out of line).
    [[gnu::noinline]] void decideRow(int32_t y, int32_t rows, const ColumnUpdate& update) const {
        const int32_t rx = c_.rx;
        const int32_t width = c_.width;
        Row row{update, V::words(0), {}, V::words(0), sourceRow(y), Masked ? maskRow(y) : nullptr,
                c_.destination + std::ptrdiff_t(y) * c_.destinationStride, rx,
                V::words(c_.highValue), V::words(c_.lowValue), V::words(c_.maskedOutValue), V::words(rows),
                (2 * rx + 1) * rows >= 2, decision_};
        // The window before pixel 0 spans columns -rx - 1 .. rx - 1.
        updateThrough(row.update, rx);
        uint32_t sum0 = 0, count0 = 0;
        uint64_t square0 = 0;
        for (int32_t x = 0; x < rx; ++x) {
            sum0 += row.update.sums[x];
            square0 += row.update.squares[x];
            if constexpr (Masked) {
                count0 += row.update.counts[x];
            }
        }
        row.sumCarry = V::words(int32_t(sum0));
        row.countCarry = V::words(int32_t(count0));
        if constexpr (Wide) {
            row.squareCarry.wide = V::wideFill(square0);
        } else {
            row.squareCarry.words = V::words(int32_t(uint32_t(square0)));
        }
        const Words rowsLanes = row.rows;
        const Counts middle = row.decision.counts(V::words((2 * rx + 1) * rows));
        const int32_t middleBegin = rx, middleEnd = width - V::count - rx;  // whole windows
        int32_t x = 0;
        for (; x <= width - V::count; x += V::count) {
            updateThrough(row.update, x + rx + V::count + updateLead);
            const Pixels at{row.centre + x, Masked ? row.centreMask + x : nullptr, row.out + x};
            if (Masked || (x >= middleBegin && x <= middleEnd)) {
                decideGroup(row, x, at, middle, V::all(true));
            } else {
                decideGroup(row, x, at, row.decision.counts(V::mul(columnCounts(x), rowsLanes)), V::all(true));
            }
        }
        updateThrough(row.update, width);
        if (x < width) {
            // The last pixels: bytes copied in and out of a full group's
            // room; lanes past the row decide on zero columns and are dropped.
            const int32_t left = width - x;
            uint8_t centre[V::count] = {}, centreMask[V::count] = {}, out[V::count];
            std::memcpy(centre, row.centre + x, std::size_t(left));
            if constexpr (Masked) {
                std::memcpy(centreMask, row.centreMask + x, std::size_t(left));
            }
            decideGroup(row, x, Pixels{centre, centreMask, out},
                        Masked ? middle : row.decision.counts(V::mul(columnCounts(x), rowsLanes)),
                        V::less(V::laneIndex(), V::words(left)));
            std::memcpy(row.out + x, out, std::size_t(left));
        }
    }

    // The clipped column counts of the pixels from x: 2rx + 1 less the
    // columns beyond either edge.
    Words columnCounts(int32_t x) const {
        const Words xs = V::add(V::words(x), V::laneIndex());
        const Words zero = V::words(0);
        const Words leftClip = V::max(V::sub(V::words(c_.rx), xs), zero);
        const Words rightClip = V::max(V::sub(xs, V::words(c_.width - 1 - c_.rx)), zero);
        return V::sub(V::sub(V::words(2 * c_.rx + 1), leftClip), rightClip);
    }

    // Where the V::count pixels of a group are read and written.
    struct Pixels {
        const uint8_t* centre;
        const uint8_t* centreMask;
        uint8_t* out;
    };

    // Decides the V::count pixels from x with pixel counts c (unused when
    // masked: the included counts come from the running count); wanted:
    // the lanes in the row.
    [[gnu::always_inline]] void decideGroup(Row& row, int32_t x, const Pixels& at, const Counts& c, Mask wanted) const {
        const int32_t enter = x + row.rx;
        const int32_t leave = x - row.rx - 1;
        const ColumnUpdate& col = row.update;
        const Words S = V::runningSum(V::sub(V::loadColumns(col.sums + enter), V::loadColumns(col.sums + leave)),
                                      &row.sumCarry);
        Mask decided = wanted;
        Mask included = V::all(true);
        Mask alone = V::all(false);
        Counts counts = c;
        bool whole = true;  // every window whole and wholly included
        if constexpr (Masked) {
            // Where the window before the group was whole and every column
            // entering is full, every window of the group is whole too:
            // its counts are c's, and the group decides as an unmasked one.
            const Words entering = V::loadColumns(col.counts + enter);
            const Mask full = V::both(V::equal(row.countCarry, c.n), V::equal(entering, row.rows));
            whole = row.wholeAllowed && V::bits(full) == V::bits(V::all(true));
            if (!whole) {
                const Words n = V::runningSum(V::sub(entering, V::loadColumns(col.counts + leave)), &row.countCarry);
                counts = row.decision.counts(n);
                included = V::equal(V::loadBytes(at.centreMask), V::words(255));
                alone = V::less(n, V::words(2));
                decided = V::butNot(V::both(wanted, included), alone);
            }
        }
        const Words p = V::loadBytes(at.centre);
        GroupSquares<V, Wide> q;
        const Verdict<V> verdict = decide(row, enter, leave, counts, S, p, &q);
        // The unsure lanes' values are captured only on the way to their
        // exact steps: a capture made on every group would store them all.
        Mask high = verdict.high;
        const uint32_t unsure = V::bits(V::both(verdict.unsure, decided));
        if (__builtin_expect(unsure != 0, 0)) {
            const localThreshExactDecision exact = c_.exact;
            const void* factors = c_.exactFactors;
            const Words n = counts.n;
            const auto lane = [exact, factors, n, S, p, q](int32_t i) {
                return exactLane(exact, factors, n, S, p, q, i);
            };
            high = V::fromBits(exactLanes(V::bits(high) & ~unsure, unsure, lane));
        }
        Words bytes = V::select(high, row.high, row.low);
        if (Masked && !whole) {
            bytes = V::select(alone, row.low, bytes);
            bytes = V::select(included, bytes, row.maskedOut);
        }
        V::storeBytes(at.out, bytes);
    }

    // The certified verdict of the group: the running square sum of its
    // windows (*q), R = Q + p (d - S) in the lanes' width, the decision.
    [[gnu::always_inline]] Verdict<V> decide(Row& row, int32_t enter, int32_t leave, const Counts& counts, Words S, Words p,
                      GroupSquares<V, Wide>* q) const {
        const uint32_t* squares = row.update.squares;
        const Words step = V::sub(V::loadColumns(squares + enter), V::loadColumns(squares + leave));
        if constexpr (Wide) {
            const Words d = V::sub(V::mul(counts.n, p), S);
            V::wideRunningSum(step, &row.squareCarry.wide, &q->low, &q->high);
            const Words t = V::sub(d, S);  // |d - S| <= 2 * 255 n < 2^31
            const auto rLow = V::wideAdd(q->low, V::mulWide(V::lowHalf(p), V::lowHalf(t)));
            const auto rHigh = V::wideAdd(q->high, V::mulWide(V::highHalf(p), V::highHalf(t)));
            return row.decision.decideFrom(counts, S, d, V::fromWide(rLow, rHigh));
        } else {
            q->q = V::runningSum(step, &row.squareCarry.words);
            return row.decision.decide(counts, S, q->q, p);
        }
    }

    // The exact decision of one lane of a group.
    static bool exactLane(localThreshExactDecision exact, const void* factors, Words n, Words S, Words p,
                          const GroupSquares<V, Wide>& q, int32_t lane) {
        int32_t ns[V::count], sums[V::count], pixels[V::count];
        V::store(ns, n);
        V::store(sums, S);
        V::store(pixels, p);
        return exact(factors, ns[lane], sums[lane], q.lane(lane), pixels[lane]);
    }

    const localThreshCertifiedCall c_;
    const Decision decision_;
};

// The sweep of the call's mode, mask and offset test.
template <class V>
void certifiedSweep(const localThreshCertifiedCall& call) {
    auto run = [&](const auto& decision) {
        using D = std::decay_t<decltype(decision)>;
        if constexpr (V::hasWide) {
            if (call.wideSquareSums) {
                if (call.mask != nullptr) {
                    CertifiedSweep<V, D, true, true>(call, decision).run();
                } else {
                    CertifiedSweep<V, D, false, true>(call, decision).run();
                }
                return;
            }
        }
        if (call.mask != nullptr) {
            CertifiedSweep<V, D, true, false>(call, decision).run();
        } else {
            CertifiedSweep<V, D, false, false>(call, decision).run();
        }
    };
    if (call.mode == 1) {
        run(Sauvola<V>(call.k, call.kk));
    } else if (call.minOffset > 0) {
        run(Niblack<V, true>(call.k, call.kk, call.minOffset));
    } else {
        run(Niblack<V, false>(call.k, call.kk, call.minOffset));
    }
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_certified
