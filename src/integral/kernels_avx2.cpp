// The AVX2 integration kernels: eight pixels per step, their running sums
// formed in registers by a prefix sum (the masked kernel's values and counts
// by one prefix sum of packed words). The sums are exact (the 32-bit ones
// modulo 2^32, the square sums integers below 2^53, which the selection in
// dispatch.cpp guarantees), so adding in another order than the
// scalar kernels gives the same elements.
#define LOCALTHRESH_KERNEL_TARGET_AVX2
#include <immintrin.h>

#include "integral/integrate_pass.hpp"
#include "integral/target_kernels.hpp"

namespace localThresh_integration {
inline namespace LOCALTHRESH_KERNEL_TAG {

namespace {

constexpr int32_t lanes = 8;

// Inclusive prefix sums of eight words, modulo 2^32.
__m256i prefixSums(__m256i v) {
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));  // within each half
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    const __m256i halfTotals = _mm256_shuffle_epi32(v, 0xFF);
    // The low half's total added to the high half.
    return _mm256_add_epi32(v, _mm256_permute2x128_si256(halfTotals, halfTotals, 0x08));
}

__m256i broadcastLast(__m256i v) { return _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(7)); }

__m256i loadWords(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
void storeWords(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
__m128i loadEightBytes(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// The running sums of a row carried from step to step in registers.
struct Carries {
    __m256i value;
    __m256d square;  // every lane the same
    __m256i count;

    explicit Carries(const RunningSums& run)
        : value(_mm256_set1_epi32(int32_t(run.value))), square(_mm256_set1_pd(run.square)),
          count(_mm256_set1_epi32(int32_t(run.count))) {}

    RunningSums sums() const {
        return RunningSums{uint32_t(_mm256_cvtsi256_si32(value)), _mm256_cvtsd_f64(square),
                           uint32_t(_mm256_cvtsi256_si32(count))};
    }
};

// Eight elements of sum and sqsum from the prefix sums of eight pixels'
// values and their squares (zero for excluded pixels); advances the carries.
template <bool HasAbove>
void storeStep(const IntegralRow& r, int32_t x, __m256i valuePrefix, __m256i squares,
               Carries* c) {
    const __m256i sums = _mm256_add_epi32(valuePrefix, c->value);
    const __m256i squareSums = prefixSums(squares);  // at most 8 * 65025: exact as words
    __m256d low = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(squareSums)), c->square);
    __m256d high =
        _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(squareSums, 1)), c->square);
    c->value = broadcastLast(sums);
    c->square = _mm256_permute4x64_pd(high, 0xFF);
    if constexpr (HasAbove) {
        storeWords(r.sum + x, _mm256_add_epi32(loadWords(r.sumAbove + x), sums));
        low = _mm256_add_pd(low, _mm256_loadu_pd(r.sqAbove + x));
        high = _mm256_add_pd(high, _mm256_loadu_pd(r.sqAbove + x + 4));
    } else {
        storeWords(r.sum + x, sums);
    }
    _mm256_storeu_pd(r.sq + x, low);
    _mm256_storeu_pd(r.sq + x + 4, high);
}

// The first column in begin .. end - 1 whose mask byte is neither 0 nor
// 255, or end.
int32_t firstUnknownMaskByte(const uint8_t* mask, int32_t begin, int32_t end) {
    int32_t x = begin;
    for (; x <= end - 32; x += 32) {
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + x));
        const __m256i known = _mm256_or_si256(_mm256_cmpeq_epi8(m, _mm256_setzero_si256()),
                                              _mm256_cmpeq_epi8(m, _mm256_set1_epi8(-1)));
        const uint32_t unknown = ~uint32_t(_mm256_movemask_epi8(known));
        if (unknown != 0) {
            return x + __builtin_ctz(unknown);
        }
    }
    for (; x < end; ++x) {
        if (mask[x] != 0 && mask[x] != 255) {
            return x;
        }
    }
    return end;
}

struct Avx2Spans {
    template <bool HasAbove>
    static void integrate(const IntegralRow& r, int32_t begin, int32_t end, RunningSums* run) {
        Carries c(*run);
        int32_t x = begin;
        for (; x <= end - lanes; x += lanes) {
            const __m256i p = _mm256_cvtepu8_epi32(loadEightBytes(r.source + x));
            storeStep<HasAbove>(r, x, prefixSums(p), _mm256_mullo_epi32(p, p), &c);
        }
        *run = c.sums();
        integrateSpan<HasAbove>(r, x, end, run);
    }

    // The row's mask is checked first, 32 bytes per step, so that the
    // steps themselves need no test: they stop before the first byte that
    // is neither 0 nor 255, and the scalar span takes over there, stopping
    // at that byte with the elements before it written, as the scalar
    // kernel does. A step's values and counts share one prefix sum: each
    // word holds the pixel's value (at most 255) in its low half and 1 for
    // an included pixel in its high half, and eight such words sum to at
    // most 2040 low and 8 high, so neither half carries into the other.
    template <bool HasAbove>
    static bool integrateMasked(const IntegralRow& r, int32_t begin, int32_t end,
                                RunningSums* run) {
        const int32_t stop = firstUnknownMaskByte(r.mask, begin, end);
        Carries c(*run);
        int32_t x = begin;
        for (; x <= stop - lanes; x += lanes) {
            const __m256i included =
                _mm256_cvtepi8_epi32(loadEightBytes(r.mask + x));  // 0 or all ones
            const __m256i p =
                _mm256_and_si256(_mm256_cvtepu8_epi32(loadEightBytes(r.source + x)), included);
            const __m256i one = _mm256_and_si256(included, _mm256_set1_epi32(1 << 16));
            const __m256i packed = prefixSums(_mm256_or_si256(p, one));
            const __m256i counts = _mm256_add_epi32(_mm256_srli_epi32(packed, 16), c.count);
            c.count = broadcastLast(counts);
            storeWords(r.count + x,
                       HasAbove ? _mm256_add_epi32(loadWords(r.countAbove + x), counts) : counts);
            storeStep<HasAbove>(r, x, _mm256_and_si256(packed, _mm256_set1_epi32(0xFFFF)),
                                _mm256_mullo_epi32(p, p), &c);
        }
        *run = c.sums();
        return integrateMaskedSpan<HasAbove>(r, x, end, run);
    }
};

}  // namespace

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_integration

const localThreshIntegrationKernels localThresh_avx2IntegrationKernels = {
    localThresh_integration::integratePass<localThresh_integration::Avx2Spans>,
    localThresh_integration::integrateMaskedPass<localThresh_integration::Avx2Spans>,
};
