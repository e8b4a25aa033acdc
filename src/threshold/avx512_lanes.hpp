// Eight pixels per step with AVX-512 (F, BW, DQ, VL): 32-bit sums in a
// 256-bit register, doubles in a 512-bit one, masks in mask registers. The
// same interface as Avx2Lanes, so the same vector middle stretch compiles
// for both. Include only from a unit compiled with the AVX-512 flags that
// defines LOCALTHRESH_KERNEL_TARGET_AVX512 (frame/kernel_target.hpp).
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "frame/kernel_target.hpp"

namespace localThresh_traversal {
inline namespace LOCALTHRESH_KERNEL_TAG {

struct Avx512Lanes {
    static constexpr int32_t count = 8;

    using Words = __m256i;       // 8 x uint32_t
    using Doubles = __m512d;     // 8 x double
    using WordMask = __mmask8;
    using DoubleMask = __mmask8;

    static Words loadWords(const uint32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static Words loadBytes(const uint8_t* p) {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    // The low byte of every word; requires words below 256.
    static void storeBytes(uint8_t* p, Words v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm256_cvtepi32_epi8(v));
    }
    static Words words(uint32_t v) { return _mm256_set1_epi32(int32_t(v)); }
    static Words add(Words a, Words b) { return _mm256_add_epi32(a, b); }  // modulo 2^32
    static Words sub(Words a, Words b) { return _mm256_sub_epi32(a, b); }  // modulo 2^32
    // Exact: AVX-512 converts unsigned words directly.
    static Doubles toDoubles(Words v) { return _mm512_cvtepu32_pd(v); }

    static Doubles loadDoubles(const double* p) { return _mm512_loadu_pd(p); }
    static Doubles doubles(double v) { return _mm512_set1_pd(v); }
    // Each lane's index: 0 .. 7.
    static Doubles lanes() { return _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0); }
    static Doubles add(Doubles a, Doubles b) { return _mm512_add_pd(a, b); }
    static Doubles sub(Doubles a, Doubles b) { return _mm512_sub_pd(a, b); }
    static Doubles mul(Doubles a, Doubles b) { return _mm512_mul_pd(a, b); }
    static Doubles div(Doubles a, Doubles b) { return _mm512_div_pd(a, b); }
    static Doubles sqrt(Doubles a) { return _mm512_sqrt_pd(a); }
    static Doubles abs(Doubles a) { return _mm512_abs_pd(a); }

    // a >= b, false where either is NaN, as the scalar operator >= is.
    static DoubleMask greaterEqual(Doubles a, Doubles b) {
        return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ);
    }
    static Doubles select(DoubleMask m, Doubles ifSet, Doubles ifClear) {
        return _mm512_mask_blend_pd(m, ifClear, ifSet);
    }
    static WordMask narrow(DoubleMask m) { return m; }

    static WordMask equal(Words a, Words b) { return _mm256_cmpeq_epi32_mask(a, b); }
    static WordMask atMostOne(Words v) { return _mm256_cmple_epu32_mask(v, words(1)); }
    static Words select(WordMask m, Words ifSet, Words ifClear) {
        return _mm256_mask_blend_epi32(m, ifClear, ifSet);
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_traversal
