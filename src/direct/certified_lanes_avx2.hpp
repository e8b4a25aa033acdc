// Eight lanes of the certified decision with AVX2: 32-bit integers and
// binary32 floats in 256-bit registers, masks as all-ones lanes. The same
// interface as ScalarFloatLanes. Include only from a unit compiled with
// -mavx2 that defines LOCALTHRESH_KERNEL_TARGET_AVX2 (frame/kernel_target.hpp).
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "frame/kernel_target.hpp"

namespace localThresh_certified {
inline namespace LOCALTHRESH_KERNEL_TAG {

struct Avx2FloatLanes {
    static constexpr int32_t count = 8;

    using Words = __m256i;
    using Floats = __m256;
    using Mask = __m256i;  // all ones or zero per 32-bit lane; select() serves both

    static Words words(int32_t v) { return _mm256_set1_epi32(v); }
    static Words load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(int32_t* p, Words v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Words add(Words a, Words b) { return _mm256_add_epi32(a, b); }
    static Words sub(Words a, Words b) { return _mm256_sub_epi32(a, b); }
    static Words mul(Words a, Words b) { return _mm256_mullo_epi32(a, b); }
    static Mask less(Words a, Words b) { return _mm256_cmpgt_epi32(b, a); }
    static Words select(Mask m, Words ifSet, Words ifClear) { return _mm256_blendv_epi8(ifClear, ifSet, m); }

    static Floats floats(float v) { return _mm256_set1_ps(v); }
    static Floats fromSigned(Words v) { return _mm256_cvtepi32_ps(v); }
    // AVX2 converts only signed words: the high and the low 16 bits convert
    // exactly, the high half is scaled by 2^16 exactly, and the one addition
    // is the only rounding, as in a direct conversion.
    static Floats fromUnsigned(Words v) {
        const __m256 high = _mm256_cvtepi32_ps(_mm256_srli_epi32(v, 16));
        const __m256 low = _mm256_cvtepi32_ps(_mm256_and_si256(v, _mm256_set1_epi32(0xFFFF)));
        return _mm256_add_ps(_mm256_mul_ps(high, _mm256_set1_ps(65536.0f)), low);
    }
    static Floats add(Floats a, Floats b) { return _mm256_add_ps(a, b); }
    static Floats sub(Floats a, Floats b) { return _mm256_sub_ps(a, b); }
    static Floats mul(Floats a, Floats b) { return _mm256_mul_ps(a, b); }
    static Floats abs(Floats a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    static Floats negate(Floats a) { return _mm256_xor_ps(_mm256_set1_ps(-0.0f), a); }
    static Floats atLeastZero(Floats a) { return _mm256_max_ps(a, _mm256_setzero_ps()); }
    static Mask greaterEqual(Floats a, Floats b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_GE_OQ)); }
    static Mask greater(Floats a, Floats b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_GT_OQ)); }

    static Mask all(bool set) { return _mm256_set1_epi32(set ? -1 : 0); }
    static Mask both(Mask a, Mask b) { return _mm256_and_si256(a, b); }
    static Mask either(Mask a, Mask b) { return _mm256_or_si256(a, b); }
    static Mask butNot(Mask a, Mask b) { return _mm256_andnot_si256(b, a); }
    static uint32_t bits(Mask m) { return uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(m))); }
    static Mask fromBits(uint32_t b) {
        const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int32_t(b)), lane), lane);
    }

    // ---- Sweep support: bytes, column rows, running sums -----------------
    static Words loadBytes(const uint8_t* p) {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    // The low byte of each word; requires words below 256.
    static void storeBytes(uint8_t* p, Words v) {
        const __m128i words16 = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words16, words16));
    }
    static Words loadColumns(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void storeColumns(uint32_t* p, Words v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    // Inclusive running sum of the lanes plus *carry (every lane the same),
    // modulo 2^32; *carry becomes the last lane, in every lane.
    static Words runningSum(Words step, Words* carry) {
        step = _mm256_add_epi32(step, _mm256_slli_si256(step, 4));  // within each half
        step = _mm256_add_epi32(step, _mm256_slli_si256(step, 8));
        const __m256i lowTotal = _mm256_shuffle_epi32(step, 0xFF);  // lane 3 (and 7) of each half
        step = _mm256_add_epi32(step, _mm256_permute2x128_si256(lowTotal, lowTotal, 0x08));
        const __m256i sums = _mm256_add_epi32(step, *carry);
        *carry = _mm256_permutevar8x32_epi32(sums, _mm256_set1_epi32(7));
        return sums;
    }
    static Words max(Words a, Words b) { return _mm256_max_epi32(a, b); }
    static Mask equal(Words a, Words b) { return _mm256_cmpeq_epi32(a, b); }
    static Words laneIndex() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static Words shiftRight(Words v, int32_t bits) { return _mm256_srli_epi32(v, bits); }
    static Words bitAnd(Words a, Words b) { return _mm256_and_si256(a, b); }

    // No wide square sums: calls beyond the 32-bit range go to the exact kernels.
    static constexpr bool hasWide = false;
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_certified
