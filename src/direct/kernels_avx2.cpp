// The AVX2 direct sweep. Rather than the scalar traversal's lazy column
// updates, each row first updates every column at once (eight per step:
// entering row added, leaving row subtracted), then slides the window along
// the row four pixels per step: the window sums of four neighbours are a
// running sum plus the in-register prefix of (column entering - column
// leaving). Integer sums are exact in any order, so both give the scalar
// kernels' sums. The decision then takes the scalar decision's double
// steps one for one in four lanes (direct_decision.hpp), each selected
// where the scalar code would branch.
//
// Everything here has internal linkage, and no scalar header is included:
// nothing compiled with -mavx2 can stand in for a scalar caller's copy.
#include <immintrin.h>

#include <cstring>

#include "direct/vector_call.hpp"
#include "localthresh.h"

namespace localThresh_avx2 {
namespace {

// ---- Exact conversions -------------------------------------------------------------

// double(v) for int64 lanes with 0 <= v < 2^52, exact: 2^52 + v read as a
// double, less 2^52.
__m256d smallDoubles(__m256i v) {
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(v, _mm256_set1_epi64x(0x4330000000000000))),
                         _mm256_set1_pd(0x1p52));
}

// The four int32 lanes, widened to int64 with their sign.
__m256i widen(__m128i v) { return _mm256_cvtepi32_epi64(v); }

// Four int32 lane masks as double lane masks.
__m256d doubleMask(__m128i m) { return _mm256_castsi256_pd(widen(m)); }

// ---- Loads and stores ---------------------------------------------------------------

__m128i fourBytes(const uint8_t* p) {
    int32_t four;
    std::memcpy(&four, p, sizeof four);
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(four));
}

// Up to four bytes, zero beyond count.
__m128i someBytes(const uint8_t* p, int32_t count) {
    uint8_t four[4] = {};
    std::memcpy(four, p, static_cast<std::size_t>(count));
    return fourBytes(four);
}

__m256i eightBytes(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The low byte of each of four words, to p[0 .. count - 1].
void storeBytes(uint8_t* p, __m128i words, int32_t count) {
    const __m128i lowBytes = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const int32_t four = _mm_cvtsi128_si32(_mm_shuffle_epi8(words, lowBytes));
    // A constant length is one store; a variable one a byte loop, which
    // only a row's last group takes.
    if (count == 4) {
        std::memcpy(p, &four, sizeof four);
    } else {
        std::memcpy(p, &four, static_cast<std::size_t>(count));
    }
}

// ---- Running sums ---------------------------------------------------------------------

// Inclusive prefix sums of four 32-bit lanes plus carry (all lanes equal),
// modulo 2^32; the new carry is the last lane, in every lane.
__m128i runningSum(__m128i step, __m128i* carry) {
    step = _mm_add_epi32(step, _mm_slli_si128(step, 4));
    step = _mm_add_epi32(step, _mm_slli_si128(step, 8));
    const __m128i sums = _mm_add_epi32(step, *carry);
    *carry = _mm_shuffle_epi32(sums, 0xFF);
    return sums;
}

// The same for four 64-bit lanes, modulo 2^64.
__m256i runningSum(__m256i step, __m256i* carry) {
    step = _mm256_add_epi64(step, _mm256_slli_si256(step, 8));  // within each half
    const __m256i lowHalfTotal = _mm256_blend_epi32(
        _mm256_setzero_si256(), _mm256_permute4x64_epi64(step, _MM_SHUFFLE(1, 1, 0, 0)), 0xF0);
    const __m256i sums = _mm256_add_epi64(_mm256_add_epi64(step, lowHalfTotal), *carry);
    *carry = _mm256_permute4x64_epi64(sums, _MM_SHUFFLE(3, 3, 3, 3));
    return sums;
}

// ---- The decision -----------------------------------------------------------------------

// The window statistics of four pixels: S, Q and d = n * p - S, all exact
// under the call's bound.
struct Stats {
    __m128i sum;
    __m256i squareSum;
    __m128i distance;
};

// What the decision needs of the pixel counts n of four pixels (pixels or
// included pixels): n itself, widened, and the doubles the scalar decision
// forms from n alone, in its order. In the middle of an unmasked row n is
// the same for every pixel, so these are made once per row there.
struct Counts {
    __m128i n;
    __m256i wideN;
    __m256d n64;          // double(n)
    __m256d nLess1;       // double(n - 1)
    __m256d pairs;        // double(n - 1) * double(n)
    __m256d offsetBound;  // pairs * double(minOffset)^2
};

struct Factors {
    __m256d k;
    __m256d kk;
    __m256d absKk;
    __m256d minOffsetSquare;  // double(minOffset) * double(minOffset)
    __m256i offset;           // k >= 0 ? minOffset : -minOffset, in the low half of each lane
    bool kPositive;           // k > 0
    bool kNotNonNegative;     // !(k >= 0): negative or NaN
};

Factors factorsOf(const localThreshDirectVectorCall& call) {
    const double minOffset = static_cast<double>(call.minOffset);
    Factors f;
    f.k = _mm256_set1_pd(call.k);
    f.kk = _mm256_set1_pd(call.kk);
    f.absKk = _mm256_andnot_pd(_mm256_set1_pd(-0.0), f.kk);
    f.minOffsetSquare = _mm256_set1_pd(minOffset * minOffset);
    f.offset = _mm256_set1_epi64x(call.k >= 0 ? int64_t(call.minOffset) : -int64_t(call.minOffset));
    f.kPositive = call.k > 0;
    f.kNotNonNegative = !(call.k >= 0);
    return f;
}

Counts countsOf(__m128i n, const Factors& f) {
    Counts c;
    c.n = n;
    c.wideN = widen(n);
    c.n64 = _mm256_cvtepi32_pd(n);
    c.nLess1 = _mm256_cvtepi32_pd(_mm_sub_epi32(n, _mm_set1_epi32(1)));
    c.pairs = _mm256_mul_pd(c.nLess1, c.n64);
    c.offsetBound = _mm256_mul_pd(c.pairs, f.minOffsetSquare);
    return c;
}

__m256d allOnes() { return _mm256_castsi256_pd(_mm256_set1_epi64x(-1)); }
__m256d constantMask(bool set) { return set ? allOnes() : _mm256_setzero_pd(); }
__m256d absolute(__m256d v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }

// double(S^2), as the scalar code's exact 128-bit product converted once:
// S is exact as a double, and the IEEE product of two exact doubles is the
// exact product rounded once, to the same double.
__m256d sumSquareOf(const Stats& st) {
    const __m256d s = _mm256_cvtepi32_pd(st.sum);
    return _mm256_mul_pd(s, s);
}

// double(Q * n) - double(S^2), the scalar v (Q <= 65025 * n < 2^40 converts
// exactly). Never negative: n * Q >= S^2 exactly, and rounding to nearest is
// monotone, so the rounded products keep their order (equal when equal).
__m256d varianceOf(const Stats& st, const Counts& c) {
    return _mm256_sub_pd(_mm256_mul_pd(smallDoubles(st.squareSum), c.n64), sumSquareOf(st));
}

// Mode 0, as localThresh_directNiblackHigh. All ones: high. offsetTested
// false is for minOffset 0 only: then the offset test compares +0 >
// |kk| * v, and |kk| * v is never negative (v is not) or is NaN, so the
// test never holds and the formula decides every pixel, as in the scalar
// code.
template <bool offsetTested>
__m256d niblackHigh(const Stats& st, const Counts& c, const Factors& f) {
    const __m256d negative = doubleMask(_mm_cmplt_epi32(st.distance, _mm_setzero_si128()));
    const __m256d signLow = _mm256_and_pd(negative, constantMask(f.kPositive));
    const __m256d signHigh = _mm256_andnot_pd(negative, constantMask(f.kNotNonNegative));

    const __m256d v = varianceOf(st, c);
    // double(d) * double(|d|): |double(d)| is double(|d|) exactly.
    const __m256d d = _mm256_cvtepi32_pd(st.distance);
    const __m256d signedD = _mm256_mul_pd(d, absolute(d));
    __m256d high = _mm256_cmp_pd(_mm256_mul_pd(signedD, c.nLess1),
                                 _mm256_mul_pd(_mm256_mul_pd(f.kk, v), c.n64), _CMP_GE_OQ);
    if constexpr (offsetTested) {
        const __m256d offsetDecides =
            _mm256_cmp_pd(c.offsetBound, _mm256_mul_pd(f.absKk, v), _CMP_GT_OQ);
        // d >= offset * n, exact in 64 bits under the bound.
        const __m256d offsetHigh = _mm256_xor_pd(
            _mm256_castsi256_pd(
                _mm256_cmpgt_epi64(_mm256_mul_epi32(f.offset, c.wideN), widen(st.distance))),
            allOnes());
        high = _mm256_blendv_pd(high, offsetHigh, offsetDecides);
    }
    return _mm256_or_pd(_mm256_andnot_pd(signLow, high), signHigh);
}

// Mode 1, as localThresh_directSauvolaHigh. All ones: high.
__m256d sauvolaHigh(const Stats& st, const Counts& c, const Factors& f) {
    const __m256d s = _mm256_cvtepi32_pd(st.sum);
    const __m256d l = _mm256_add_pd(_mm256_mul_pd(s, f.k), _mm256_cvtepi32_pd(st.distance));
    const __m256d atLeastZero = _mm256_cmp_pd(l, _mm256_setzero_pd(), _CMP_GE_OQ);
    const __m256d signHigh = _mm256_and_pd(atLeastZero, constantMask(f.kNotNonNegative));
    const __m256d signLow = _mm256_andnot_pd(atLeastZero, constantMask(f.kPositive));

    const __m256d a = _mm256_mul_pd(absolute(l), _mm256_mul_pd(c.pairs, l));
    const __m256d b = _mm256_mul_pd(
        _mm256_sub_pd(_mm256_mul_pd(c.n64, smallDoubles(st.squareSum)), _mm256_mul_pd(s, s)),
        _mm256_mul_pd(_mm256_mul_pd(s, f.kk), s));
    const __m256d high = _mm256_cmp_pd(a, b, _CMP_GE_OQ);
    return _mm256_or_pd(_mm256_andnot_pd(signLow, high), signHigh);
}

// The double lane masks as four word masks.
__m128i wordMask(__m256d m) {
    const __m256i evenWords = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(m), evenWords));
}

// ---- The sweep ------------------------------------------------------------------------

// offsetTested: whether Niblack's minOffset test can decide (minOffset > 0).
template <bool masked, uint32_t mode, bool offsetTested>
class Sweep {
public:
    explicit Sweep(const localThreshDirectVectorCall& call)
        : c_(call), f_(factorsOf(call)), high_(_mm_set1_epi32(call.highValue)),
          low_(_mm_set1_epi32(call.lowValue)), maskedOut_(_mm_set1_epi32(call.maskedOutValue)) {}

    void run() {
        for (int32_t r = c_.seedFirst; r < c_.seedFirst + c_.seedCount; ++r) {
            updateColumns(r, -1);
        }
        const int32_t lastRow = c_.height - 1;
        for (int32_t y = c_.first; y < c_.first + c_.count; ++y) {
            // As in the scalar traversal: y <= lastRow - ry cannot overflow.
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
    // absent row). Contributions are p & mask, counts mask >> 7 (0 or 1);
    // the square difference (in - out) * (in + out) is in +-65025, and
    // adding it sign-extended is exact modulo 2^64, where the column
    // square sum is never negative.
    void updateColumns(int32_t entering, int32_t leaving) {
        const uint8_t* in = sourceRow(entering);
        const uint8_t* out = sourceRow(leaving);
        const uint8_t* inMask = masked ? maskRow(entering) : nullptr;
        const uint8_t* outMask = masked ? maskRow(leaving) : nullptr;
        uint32_t* sums = c_.columnSums;
        uint64_t* squares = c_.columnSquareSums;
        int32_t x = 0;
        for (; x <= c_.width - 8; x += 8) {
            __m256i a = eightBytes(in + x);
            __m256i b = eightBytes(out + x);
            if constexpr (masked) {
                const __m256i am = eightBytes(inMask + x);
                const __m256i bm = eightBytes(outMask + x);
                a = _mm256_and_si256(a, am);
                b = _mm256_and_si256(b, bm);
                __m256i* counts = reinterpret_cast<__m256i*>(c_.columnCounts + x);
                _mm256_storeu_si256(counts, _mm256_add_epi32(_mm256_loadu_si256(counts),
                                                             _mm256_sub_epi32(_mm256_srli_epi32(am, 7),
                                                                              _mm256_srli_epi32(bm, 7))));
            }
            const __m256i difference = _mm256_sub_epi32(a, b);
            __m256i* sumLanes = reinterpret_cast<__m256i*>(sums + x);
            _mm256_storeu_si256(sumLanes, _mm256_add_epi32(_mm256_loadu_si256(sumLanes), difference));
            const __m256i squareDifference = _mm256_mullo_epi32(difference, _mm256_add_epi32(a, b));
            __m256i* lowSquares = reinterpret_cast<__m256i*>(squares + x);
            __m256i* highSquares = reinterpret_cast<__m256i*>(squares + x + 4);
            _mm256_storeu_si256(lowSquares,
                                _mm256_add_epi64(_mm256_loadu_si256(lowSquares),
                                                 widen(_mm256_castsi256_si128(squareDifference))));
            _mm256_storeu_si256(highSquares,
                                _mm256_add_epi64(_mm256_loadu_si256(highSquares),
                                                 widen(_mm256_extracti128_si256(squareDifference, 1))));
        }
        for (; x < c_.width; ++x) {
            uint32_t a = in[x];
            uint32_t b = out[x];
            if constexpr (masked) {
                a &= inMask[x];
                b &= outMask[x];
                c_.columnCounts[x] = c_.columnCounts[x] + (inMask[x] >> 7) - (outMask[x] >> 7);
            }
            sums[x] = sums[x] + a - b;
            squares[x] = squares[x] + uint64_t(a * a) - uint64_t(b * b);
        }
    }

    // The clipped column count of the four pixels from x: 2rx + 1 less the
    // columns beyond either edge (lanes past the row are never stored).
    __m128i columnCounts(int32_t x) const {
        const __m128i xs = _mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i zero = _mm_setzero_si128();
        const __m128i leftClip = _mm_max_epi32(_mm_sub_epi32(_mm_set1_epi32(c_.rx), xs), zero);
        const __m128i rightClip =
            _mm_max_epi32(_mm_sub_epi32(xs, _mm_set1_epi32(c_.width - 1 - c_.rx)), zero);
        return _mm_sub_epi32(_mm_sub_epi32(_mm_set1_epi32(2 * c_.rx + 1), leftClip), rightClip);
    }

    // The running state of one row's decisions, with local copies of the
    // call's column pointers and rx: the byte stores of the output may
    // alias anything, so values read through the call record would be read
    // again after every store.
    struct Row {
        const uint32_t* sums;
        const uint64_t* squares;
        const uint32_t* counts;
        int32_t rx;
        __m128i sumCarry;
        __m128i countCarry;
        __m256i squareCarry;
        const uint8_t* centre;
        const uint8_t* centreMask;
        uint8_t* out;
    };

    void decideRow(int32_t y, int32_t rows) {
        const int32_t rx = c_.rx;
        const uint32_t* sums = c_.columnSums;
        const uint64_t* squares = c_.columnSquareSums;
        const uint32_t* counts = c_.columnCounts;
        // The window before pixel 0 spans columns -rx - 1 .. rx - 1, of which
        // 0 .. rx - 1 are in the view; the running sums start from it.
        uint32_t sum0 = 0, count0 = 0;
        uint64_t square0 = 0;
        for (int32_t x = 0; x < rx; ++x) {
            sum0 += sums[x];
            square0 += squares[x];
            if constexpr (masked) {
                count0 += counts[x];
            }
        }
        Row row{sums, squares, counts, rx, _mm_set1_epi32(int32_t(sum0)), _mm_set1_epi32(int32_t(count0)),
                _mm256_set1_epi64x(int64_t(square0)), sourceRow(y),
                masked ? maskRow(y) : nullptr, c_.destination + std::ptrdiff_t(y) * c_.destinationStride};

        // Whole groups first, then the row's last one of fewer than four
        // pixels. Unmasked, the groups whose windows reach neither edge (x
        // from rx to W - 4 - rx: a contiguous stretch) share one n, made
        // into its doubles once; the others clip their column counts.
        const int32_t whole = c_.width & ~3;
        int32_t x = 0;
        if constexpr (masked) {
            for (; x < whole; x += 4) {
                decideGroup(row, x, 4, maskedCounts(row, x));
            }
        } else {
            const __m128i rowsLanes = _mm_set1_epi32(rows);
            const Counts middle = countsOf(_mm_set1_epi32((2 * rx + 1) * rows), f_);
            const int32_t middleEnd = c_.width - 4 - rx;  // last x of the stretch
            for (; x < whole && x < rx; x += 4) {
                decideGroup(row, x, 4, countsOf(_mm_mullo_epi32(columnCounts(x), rowsLanes), f_));
            }
            for (; x <= middleEnd; x += 4) {
                decideGroup(row, x, 4, middle);
            }
            for (; x < whole; x += 4) {
                decideGroup(row, x, 4, countsOf(_mm_mullo_epi32(columnCounts(x), rowsLanes), f_));
            }
            if (x < c_.width) {
                decideGroup(row, x, c_.width - x,
                            countsOf(_mm_mullo_epi32(columnCounts(x), rowsLanes), f_));
            }
            return;
        }
        if (x < c_.width) {
            decideGroup(row, x, c_.width - x, maskedCounts(row, x));
        }
    }

    // The included-pixel counts of the four pixels from x, from the running
    // sum of the column counts.
    Counts maskedCounts(Row& row, int32_t x) const {
        const __m128i step =
            _mm_sub_epi32(load128(row.counts + x + row.rx), load128(row.counts + x - row.rx - 1));
        return countsOf(runningSum(step, &row.countCarry), f_);
    }

    // Decides the count pixels from x (1 to 4; lanes past them are decided
    // on the zero columns and never stored) with pixel counts c.
    [[gnu::always_inline]] void decideGroup(Row& row, int32_t x, int32_t count, const Counts& c) const {
        const int32_t enter = x + row.rx;
        const int32_t leave = x - row.rx - 1;
        const uint32_t* sums = row.sums;
        const uint64_t* squares = row.squares;
        Stats st;
        st.sum = runningSum(_mm_sub_epi32(load128(sums + enter), load128(sums + leave)), &row.sumCarry);
        st.squareSum = runningSum(_mm256_sub_epi64(load256(squares + enter), load256(squares + leave)),
                                  &row.squareCarry);
        const __m128i p = count == 4 ? fourBytes(row.centre + x) : someBytes(row.centre + x, count);
        st.distance = _mm_sub_epi32(_mm_mullo_epi32(c.n, p), st.sum);
        __m256d high;
        if constexpr (mode == xip_localThreshModeSauvola) {
            high = sauvolaHigh(st, c, f_);
        } else {
            high = niblackHigh<offsetTested>(st, c, f_);
        }
        __m128i bytes = _mm_blendv_epi8(low_, high_, wordMask(high));
        if constexpr (masked) {
            const __m128i centreMaskBytes =
                count == 4 ? fourBytes(row.centreMask + x) : someBytes(row.centreMask + x, count);
            const __m128i atMostOne = _mm_cmplt_epi32(c.n, _mm_set1_epi32(2));
            bytes = _mm_blendv_epi8(bytes, low_, atMostOne);
            const __m128i included = _mm_cmpeq_epi32(centreMaskBytes, _mm_set1_epi32(255));
            bytes = _mm_blendv_epi8(maskedOut_, bytes, included);
        }
        storeBytes(row.out + x, bytes, count);
    }

    static __m128i load128(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static __m256i load256(const uint64_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }

    const localThreshDirectVectorCall& c_;
    const Factors f_;
    const __m128i high_;
    const __m128i low_;
    const __m128i maskedOut_;
};

template <bool masked, uint32_t mode, bool offsetTested>
void sweep(const localThreshDirectVectorCall& call) {
    Sweep<masked, mode, offsetTested>(call).run();
}

template <bool masked>
void sweepOfMode(const localThreshDirectVectorCall& call) {
    if (call.mode == xip_localThreshModeSauvola) {
        sweep<masked, xip_localThreshModeSauvola, false>(call);
    } else if (call.minOffset > 0) {
        sweep<masked, xip_localThreshModeNiblack, true>(call);
    } else {
        sweep<masked, xip_localThreshModeNiblack, false>(call);
    }
}

}  // namespace
}  // namespace localThresh_avx2

void localThresh_avx2DirectSweep(const localThreshDirectVectorCall& call) {
    using namespace localThresh_avx2;
    call.mask != nullptr ? sweepOfMode<true>(call) : sweepOfMode<false>(call);
}
