// The certified direct sweep, once over a float lanes type V: each row
// first updates every column (entering row added, leaving row subtracted),
// then slides the window along the row V::count pixels per step, the
// window sums of V::count neighbours being a running sum of (column
// entering - column leaving). Integer sums are exact in any order, so the
// statistics are the scalar kernels'; the decision is certified_decision.hpp,
// with the exact decision for unsure lanes, so the bytes are the scalar
// kernels' too.
//
// A strip (call.first, call.count) seeds its columns from the rows above
// it, the ones the rows before it would have left there, so that every split
// of a view into strips writes the same bytes.
#pragma once

#include <cstring>
#include <type_traits>

#include "direct/certified_call.hpp"
#include "certified/certified_decision.hpp"
#include "frame/kernel_target.hpp"

namespace localThresh_certified {
inline namespace LOCALTHRESH_KERNEL_TAG {

// The lanes of a running square sum: words modulo 2^32, or (Wide) 64-bit
// lanes, two registers per V::count pixels.
template <class V, bool Wide>
struct SquareCarry {
    typename V::Words words;
};
template <class V>
struct SquareCarry<V, true> {
    typename V::Wide wide;
};

template <class V, class Decision, bool Masked, bool Wide>
class CertifiedSweep {
public:
    using Words = typename V::Words;
    using Mask = typename V::Mask;
    using Counts = typename Decision::Counts;

    CertifiedSweep(const localThreshCertifiedCall& call, const Decision& decision)
        : c_(call), decision_(decision), high_(V::words(call.highValue)), low_(V::words(call.lowValue)),
          maskedOut_(V::words(call.maskedOutValue)) {}

    void run() {
        const int32_t lastRow = c_.height - 1;
        for (int32_t r = c_.seedFirst; r < c_.seedFirst + c_.seedCount; ++r) {
            updateColumns(r, -1);
        }
        for (int32_t y = c_.first; y < c_.first + c_.count; ++y) {
            updateColumns(y <= lastRow - c_.ry ? y + c_.ry : -1, y > c_.ry ? y - c_.ry - 1 : -1);
            const int32_t top = y - c_.ry > 0 ? y - c_.ry : 0;
            const int32_t bottom = y < lastRow - c_.ry ? y + c_.ry : lastRow;
            decideRow(y, bottom - top + 1);
        }
    }

private:
    const uint8_t* sourceRow(int32_t y) const {
        return y >= 0 ? c_.source + std::ptrdiff_t(y) * c_.sourceStride : c_.zeroRow;
    }
    const uint8_t* maskRow(int32_t y) const {
        return y >= 0 ? c_.mask + std::ptrdiff_t(y) * c_.maskStride : c_.zeroRow;
    }

    // Adds row entering to every column and subtracts row leaving (-1: an
    // absent row). Contributions are p & mask, counts mask >> 7; the square
    // difference (in - out)(in + out) is exact modulo 2^32.
    void updateColumns(int32_t entering, int32_t leaving) {
        const uint8_t* in = sourceRow(entering);
        const uint8_t* out = sourceRow(leaving);
        const uint8_t* inMask = Masked ? maskRow(entering) : nullptr;
        const uint8_t* outMask = Masked ? maskRow(leaving) : nullptr;
        int32_t x = 0;
        for (; x <= c_.width - V::count; x += V::count) {
            Words a = V::loadBytes(in + x);
            Words b = V::loadBytes(out + x);
            if constexpr (Masked) {
                const Words am = V::loadBytes(inMask + x);
                const Words bm = V::loadBytes(outMask + x);
                a = V::bitAnd(a, am);
                b = V::bitAnd(b, bm);
                V::storeColumns(c_.columnCounts + x,
                                V::add(V::loadColumns(c_.columnCounts + x),
                                       V::sub(V::shiftRight(am, 7), V::shiftRight(bm, 7))));
            }
            const Words difference = V::sub(a, b);
            V::storeColumns(c_.columnSums + x, V::add(V::loadColumns(c_.columnSums + x), difference));
            const Words squareDifference = V::mul(difference, V::add(a, b));  // exact: |.| <= 65025
            if constexpr (Wide) {
                uint64_t* squares = c_.wideColumnSquareSums + x;
                V::storeWide(squares, V::wideAdd(V::loadWide(squares), V::lowHalf(squareDifference)));
                V::storeWide(squares + V::count / 2,
                             V::wideAdd(V::loadWide(squares + V::count / 2), V::highHalf(squareDifference)));
            } else {
                V::storeColumns(c_.columnSquareSums + x,
                                V::add(V::loadColumns(c_.columnSquareSums + x), squareDifference));
            }
        }
        for (; x < c_.width; ++x) {
            uint32_t a = in[x];
            uint32_t b = out[x];
            if constexpr (Masked) {
                a &= inMask[x];
                b &= outMask[x];
                c_.columnCounts[x] += (uint32_t(inMask[x]) >> 7) - (uint32_t(outMask[x]) >> 7);
            }
            c_.columnSums[x] += a - b;
            if constexpr (Wide) {
                c_.wideColumnSquareSums[x] += uint64_t(a * a) - uint64_t(b * b);
            } else {
                c_.columnSquareSums[x] += a * a - b * b;
            }
        }
    }

    // The running state of one row's decisions.
    struct Row {
        Words sumCarry;
        SquareCarry<V, Wide> squareCarry;
        Words countCarry;
        const uint8_t* centre;
        const uint8_t* centreMask;
        uint8_t* out;
    };

    void decideRow(int32_t y, int32_t rows) {
        const int32_t rx = c_.rx;
        // The window before pixel 0 spans columns -rx - 1 .. rx - 1.
        uint32_t sum0 = 0, count0 = 0;
        uint64_t square0 = 0;
        for (int32_t x = 0; x < rx; ++x) {
            sum0 += c_.columnSums[x];
            square0 += Wide ? c_.wideColumnSquareSums[x] : c_.columnSquareSums[x];
            if constexpr (Masked) {
                count0 += c_.columnCounts[x];
            }
        }
        SquareCarry<V, Wide> squareCarry;
        if constexpr (Wide) {
            squareCarry.wide = V::wideFill(square0);
        } else {
            squareCarry.words = V::words(int32_t(uint32_t(square0)));
        }
        Row row{V::words(int32_t(sum0)), squareCarry, V::words(int32_t(count0)),
                sourceRow(y), Masked ? maskRow(y) : nullptr,
                c_.destination + std::ptrdiff_t(y) * c_.destinationStride};
        const Words rowsLanes = V::words(rows);
        const Counts middle = decision_.counts(V::words((2 * rx + 1) * rows));
        const int32_t middleBegin = rx, middleEnd = c_.width - V::count - rx;  // whole windows
        int32_t x = 0;
        for (; x <= c_.width - V::count; x += V::count) {
            const Pixels at{row.centre + x, Masked ? row.centreMask + x : nullptr, row.out + x};
            if (Masked || (x >= middleBegin && x <= middleEnd)) {
                decideGroup(row, x, at, middle, V::all(true));
            } else {
                decideGroup(row, x, at, decision_.counts(V::mul(columnCounts(x), rowsLanes)), V::all(true));
            }
        }
        if (x < c_.width) {
            // The last pixels: bytes copied in and out of a full group's
            // room; lanes past the row decide on zero columns and are dropped.
            const int32_t left = c_.width - x;
            uint8_t centre[V::count] = {}, centreMask[V::count] = {}, out[V::count];
            std::memcpy(centre, row.centre + x, std::size_t(left));
            if constexpr (Masked) {
                std::memcpy(centreMask, row.centreMask + x, std::size_t(left));
            }
            decideGroup(row, x, Pixels{centre, centreMask, out},
                        Masked ? middle : decision_.counts(V::mul(columnCounts(x), rowsLanes)),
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
    void decideGroup(Row& row, int32_t x, const Pixels& at, const Counts& c, Mask wanted) const {
        const int32_t enter = x + c_.rx;
        const int32_t leave = x - c_.rx - 1;
        const Words S = V::runningSum(
            V::sub(V::loadColumns(c_.columnSums + enter), V::loadColumns(c_.columnSums + leave)), &row.sumCarry);
        Mask decided = wanted;
        Mask included = V::all(true);
        Mask alone = V::all(false);
        Counts counts = c;
        if constexpr (Masked) {
            const Words n = V::runningSum(
                V::sub(V::loadColumns(c_.columnCounts + enter), V::loadColumns(c_.columnCounts + leave)),
                &row.countCarry);
            counts = decision_.counts(n);
            included = V::equal(V::loadBytes(at.centreMask), V::words(255));
            alone = V::less(n, V::words(2));
            decided = V::butNot(V::both(wanted, included), alone);
        }
        const Words p = V::loadBytes(at.centre);
        const Words nLanes = counts.n;
        const Mask high = resolve<V>(decide(row, enter, leave, counts, S, p), decided,
                                     [this, nLanes, S, p](int32_t lane) { return exactLane(nLanes, S, p, lane); });
        Words bytes = V::select(high, high_, low_);
        if constexpr (Masked) {
            bytes = V::select(alone, low_, bytes);
            bytes = V::select(included, bytes, maskedOut_);
        }
        V::storeBytes(at.out, bytes);
    }

    // The certified verdict of the group: the running square sum of its
    // windows, R = Q + p (d - S) in the lanes' width, the decision.
    Verdict<V> decide(Row& row, int32_t enter, int32_t leave, const Counts& counts, Words S, Words p) const {
        const Words d = V::sub(V::mul(counts.n, p), S);
        if constexpr (Wide) {
            constexpr int32_t half = V::count / 2;
            const uint64_t* squares = c_.wideColumnSquareSums;
            const auto qLow = V::wideRunningSum(
                V::wideSub(V::loadWide(squares + enter), V::loadWide(squares + leave)), &row.squareCarry.wide);
            const auto qHigh = V::wideRunningSum(
                V::wideSub(V::loadWide(squares + enter + half), V::loadWide(squares + leave + half)),
                &row.squareCarry.wide);
            const Words t = V::sub(d, S);  // |d - S| <= 2 * 255 n < 2^31
            const auto rLow = V::wideAdd(qLow, V::mulWide(V::lowHalf(p), V::lowHalf(t)));
            const auto rHigh = V::wideAdd(qHigh, V::mulWide(V::highHalf(p), V::highHalf(t)));
            V::storeWide(lastQ_, qLow);
            V::storeWide(lastQ_ + half, qHigh);
            return decision_.decideFrom(counts, S, d, V::fromWide(rLow, rHigh));
        } else {
            const Words Q = V::runningSum(V::sub(V::loadColumns(c_.columnSquareSums + enter),
                                                 V::loadColumns(c_.columnSquareSums + leave)),
                                          &row.squareCarry.words);
            V::store(reinterpret_cast<int32_t*>(lastQ32_), Q);
            return decision_.decide(counts, S, Q, p);
        }
    }

    // The exact decision of one lane of the last group decided.
    bool exactLane(Words n, Words S, Words p, int32_t lane) const {
        int32_t ns[V::count], sums[V::count], pixels[V::count];
        V::store(ns, n);
        V::store(sums, S);
        V::store(pixels, p);
        const uint64_t q = Wide ? lastQ_[lane] : lastQ32_[lane];
        return c_.exact(c_.exactFactors, ns[lane], sums[lane], q, pixels[lane]);
    }

    const localThreshCertifiedCall& c_;
    const Decision decision_;
    const Words high_;
    const Words low_;
    const Words maskedOut_;
    // The square sums of the last group's lanes, for its unsure lanes.
    mutable uint64_t lastQ_[V::count] = {};
    mutable uint32_t lastQ32_[V::count] = {};
};

// The sweep of the call's mode, mask and offset test.
template <class V>
void certifiedSweep(const localThreshCertifiedCall& call) {
    auto run = [&](const auto& decision) {
        using D = std::decay_t<decltype(decision)>;
        if constexpr (V::hasWide) {
            if (call.wideColumnSquareSums != nullptr) {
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
