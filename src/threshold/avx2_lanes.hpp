// Four pixels per step with AVX2: 32-bit sums in an SSE register, doubles in
// a 256-bit one. Include only from a unit compiled with -mavx2 that defines
// LOCALTHRESH_KERNEL_TARGET_AVX2 (frame/kernel_target.hpp).
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "frame/kernel_target.hpp"

namespace localThresh_traversal {
inline namespace LOCALTHRESH_KERNEL_TAG {

struct Avx2Lanes {
    static constexpr int32_t count = 4;

    using Words = __m128i;      // 4 x uint32_t
    using Doubles = __m256d;    // 4 x double
    using WordMask = __m128i;   // all ones or zero per 32-bit lane
    using DoubleMask = __m256d; // all ones or zero per 64-bit lane

    static Words loadWords(const uint32_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    // Four bytes, zero-extended to words.
    static Words loadBytes(const uint8_t* p) {
        int32_t four;
        std::memcpy(&four, p, sizeof four);
        return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(four));
    }
    // The low byte of every word; requires words below 256.
    static void storeBytes(uint8_t* p, Words v) {
        const __m128i lowBytes =
            _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const int32_t four = _mm_cvtsi128_si32(_mm_shuffle_epi8(v, lowBytes));
        std::memcpy(p, &four, sizeof four);
    }
    static Words words(uint32_t v) { return _mm_set1_epi32(int32_t(v)); }
    static Words add(Words a, Words b) { return _mm_add_epi32(a, b); }  // modulo 2^32
    static Words sub(Words a, Words b) { return _mm_sub_epi32(a, b); }  // modulo 2^32

    // Exact for every uint32_t, as double(uint32_t) is: AVX2 converts only
    // signed words, so the word is biased into the signed range (v - 2^31,
    // exact), converted (exact) and the bias added back (exact: the sum is
    // an integer below 2^32).
    static Doubles toDoubles(Words v) {
        const __m256d biased =
            _mm256_cvtepi32_pd(_mm_xor_si128(v, _mm_set1_epi32(INT32_MIN)));
        return _mm256_add_pd(biased, _mm256_set1_pd(2147483648.0));
    }

    static Doubles loadDoubles(const double* p) { return _mm256_loadu_pd(p); }
    static Doubles doubles(double v) { return _mm256_set1_pd(v); }
    // Each lane's index: 0, 1, 2, 3.
    static Doubles lanes() { return _mm256_setr_pd(0.0, 1.0, 2.0, 3.0); }
    static Doubles add(Doubles a, Doubles b) { return _mm256_add_pd(a, b); }
    static Doubles sub(Doubles a, Doubles b) { return _mm256_sub_pd(a, b); }
    static Doubles mul(Doubles a, Doubles b) { return _mm256_mul_pd(a, b); }
    static Doubles div(Doubles a, Doubles b) { return _mm256_div_pd(a, b); }
    static Doubles sqrt(Doubles a) { return _mm256_sqrt_pd(a); }
    // Clears the sign bit, as std::fabs does (NaN stays NaN).
    static Doubles abs(Doubles a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }

    // a >= b, false where either is NaN, as the scalar operator >= is.
    static DoubleMask greaterEqual(Doubles a, Doubles b) {
        return _mm256_cmp_pd(a, b, _CMP_GE_OQ);
    }
    static Doubles select(DoubleMask m, Doubles ifSet, Doubles ifClear) {
        return _mm256_blendv_pd(ifClear, ifSet, m);
    }
    // The same lanes as a word mask.
    static WordMask narrow(DoubleMask m) {
        const __m256i evenWords = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
        return _mm256_castsi256_si128(
            _mm256_permutevar8x32_epi32(_mm256_castpd_si256(m), evenWords));
    }

    static WordMask equal(Words a, Words b) { return _mm_cmpeq_epi32(a, b); }
    // Unsigned v <= 1: min(v, 1) is v exactly then.
    static WordMask atMostOne(Words v) { return _mm_cmpeq_epi32(_mm_min_epu32(v, words(1)), v); }
    static Words select(WordMask m, Words ifSet, Words ifClear) {
        return _mm_blendv_epi8(ifClear, ifSet, m);
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_traversal
