// The vector integration spans, V::wideCount pixels per step over a lanes
// type (frame/lanes_avx2.hpp, lanes_avx512.hpp); this one body serves every
// vector target. The running sums of a step are formed in registers by a
// prefix sum (the masked kernel's values and counts by one prefix sum of
// packed words). The sums are exact (the 32-bit ones modulo 2^32, the square
// sums integers below 2^53, which the dispatch guarantees), so adding in
// another order than the scalar kernels gives the same elements.
#pragma once

#include <cstdint>

#include "frame/kernel_target.hpp"
#include "integral/integrate_pass.hpp"

namespace localThresh_integration {
inline namespace LOCALTHRESH_KERNEL_TAG {

template <class V>
struct VectorSpans {
    using Wide = typename V::WideWords;
    using Doubles = typename V::Doubles;
    static constexpr int32_t step = V::wideCount;
    static_assert(step == 2 * V::count, "a step's square sums fill two double registers");

    // The running sums of a row carried from step to step in registers.
    struct Carries {
        Wide value;
        Doubles square;  // every lane the same
        Wide count;

        explicit Carries(const RunningSums& run)
            : value(V::wideWords(run.value)), square(V::doubles(run.square)),
              count(V::wideWords(run.count)) {}

        RunningSums sums() const {
            return RunningSums{V::firstWord(value), V::firstDouble(square), V::firstWord(count)};
        }
    };

    // A step of sum and sqsum from the prefix sums of its pixels' values
    // and their squares (zero for excluded pixels); advances the carries.
    // Each square-sum prefix is at most step * 65025 < 2^31: exact as words
    // and as doubles.
    template <bool HasAbove>
    static void storeStep(const IntegralRow& r, int32_t x, Wide valuePrefix, Wide squares, Carries* c) {
        const Wide sums = V::add(valuePrefix, c->value);
        const Wide squareSums = V::prefixSums(squares);
        Doubles low = V::add(V::lowToDoubles(squareSums), c->square);
        Doubles high = V::add(V::highToDoubles(squareSums), c->square);
        c->value = V::broadcastLast(sums);
        c->square = V::broadcastLast(high);
        if constexpr (HasAbove) {
            V::storeWideWords(r.sum + x, V::add(V::loadWideWords(r.sumAbove + x), sums));
            low = V::add(low, V::loadDoubles(r.sqAbove + x));
            high = V::add(high, V::loadDoubles(r.sqAbove + x + V::count));
        } else {
            V::storeWideWords(r.sum + x, sums);
        }
        V::storeDoubles(r.sq + x, low);
        V::storeDoubles(r.sq + x + V::count, high);
    }

    // The first column in begin .. end - 1 whose mask byte is neither 0 nor
    // 255, or end.
    static int32_t firstUnknownMaskByte(const uint8_t* mask, int32_t begin, int32_t end) {
        int32_t x = begin;
        for (; x <= end - V::byteCount; x += V::byteCount) {
            const uint64_t unknown = V::unknownMaskBytes(mask + x);
            if (unknown != 0) {
                return x + __builtin_ctzll(unknown);
            }
        }
        for (; x < end; ++x) {
            if (mask[x] != 0 && mask[x] != 255) {
                return x;
            }
        }
        return end;
    }

    template <bool HasAbove>
    static void integrate(const IntegralRow& r, int32_t begin, int32_t end, RunningSums* run) {
        Carries c(*run);
        int32_t x = begin;
        for (; x <= end - step; x += step) {
            const Wide p = V::loadWideBytes(r.source + x);
            storeStep<HasAbove>(r, x, V::prefixSums(p), V::mul(p, p), &c);
        }
        *run = c.sums();
        integrateSpan<HasAbove>(r, x, end, run);
    }

    // The row's mask is checked first, V::byteCount bytes per step, so that
    // the steps themselves need no test: they stop before the first byte
    // that is neither 0 nor 255, and the scalar span takes over there,
    // stopping at that byte with the elements before it written, as the
    // scalar kernel does. A step's values and counts share one prefix sum:
    // each word holds the pixel's value (at most 255) in its low half and 1
    // for an included pixel in its high half, and a step's words sum to at
    // most 16 * 255 low and 16 high, so neither half carries into the other.
    template <bool HasAbove>
    static bool integrateMasked(const IntegralRow& r, int32_t begin, int32_t end, RunningSums* run) {
        static_assert(step * 255 < (1 << 16) && step < (1 << 16));
        const int32_t stop = firstUnknownMaskByte(r.mask, begin, end);
        Carries c(*run);
        int32_t x = begin;
        for (; x <= stop - step; x += step) {
            const Wide included = V::loadWideSignedBytes(r.mask + x);  // 0 or all ones
            const Wide p = V::bitAnd(V::loadWideBytes(r.source + x), included);
            const Wide one = V::bitAnd(included, V::wideWords(1u << 16));
            const Wide packed = V::prefixSums(V::bitOr(p, one));
            const Wide counts = V::add(V::template shiftRight<16>(packed), c.count);
            c.count = V::broadcastLast(counts);
            V::storeWideWords(r.count + x,
                              HasAbove ? V::add(V::loadWideWords(r.countAbove + x), counts) : counts);
            storeStep<HasAbove>(r, x, V::bitAnd(packed, V::wideWords(0xFFFF)), V::mul(p, p), &c);
        }
        *run = c.sums();
        return integrateMaskedSpan<HasAbove>(r, x, end, run);
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_integration
