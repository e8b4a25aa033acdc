// Sixteen lanes of the certified decision with AVX-512 (F, BW, DQ, VL):
// 32-bit integers and binary32 floats in 512-bit registers, masks in mask
// registers. The same interface as ScalarFloatLanes. Include only from a
// unit compiled with the AVX-512 flags that defines
// LOCALTHRESH_KERNEL_TARGET_AVX512 (frame/kernel_target.hpp).
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's own AVX-512 intrinsics start from a deliberately undefined vector
// (__Y = __Y), which -Wmaybe-uninitialized (or, once inlined where it can
// see it, -Wuninitialized) reports: in every unit that includes this
// header, which is compiled for AVX-512 alone.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <immintrin.h>

#include <cstdint>

#include "frame/kernel_target.hpp"

namespace localThresh_certified {
inline namespace LOCALTHRESH_KERNEL_TAG {

struct Avx512FloatLanes {
    static constexpr int32_t count = 16;

    using Words = __m512i;
    using Floats = __m512;
    using Mask = __mmask16;

    static Words words(int32_t v) { return _mm512_set1_epi32(v); }
    static Words load(const int32_t* p) { return _mm512_loadu_si512(p); }
    static void store(int32_t* p, Words v) { _mm512_storeu_si512(p, v); }
    static Words add(Words a, Words b) { return _mm512_add_epi32(a, b); }
    static Words sub(Words a, Words b) { return _mm512_sub_epi32(a, b); }
    static Words mul(Words a, Words b) { return _mm512_mullo_epi32(a, b); }
    static Mask less(Words a, Words b) { return _mm512_cmplt_epi32_mask(a, b); }
    static Words select(Mask m, Words ifSet, Words ifClear) { return _mm512_mask_blend_epi32(m, ifClear, ifSet); }

    static Floats floats(float v) { return _mm512_set1_ps(v); }
    static Floats fromSigned(Words v) { return _mm512_cvtepi32_ps(v); }
    static Floats fromUnsigned(Words v) { return _mm512_cvtepu32_ps(v); }
    static Floats add(Floats a, Floats b) { return _mm512_add_ps(a, b); }
    static Floats sub(Floats a, Floats b) { return _mm512_sub_ps(a, b); }
    static Floats mul(Floats a, Floats b) { return _mm512_mul_ps(a, b); }
    static Floats abs(Floats a) { return _mm512_abs_ps(a); }
    static Floats negate(Floats a) {
        return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(a), _mm512_set1_epi32(INT32_MIN)));
    }
    static Floats atLeastZero(Floats a) { return _mm512_max_ps(a, _mm512_setzero_ps()); }
    static Mask greaterEqual(Floats a, Floats b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
    static Mask greater(Floats a, Floats b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }

    static Mask all(bool set) { return set ? Mask(0xFFFF) : Mask(0); }
    static Mask both(Mask a, Mask b) { return Mask(a & b); }
    static Mask either(Mask a, Mask b) { return Mask(a | b); }
    static Mask butNot(Mask a, Mask b) { return Mask(a & ~b); }
    static Mask select(Mask m, Mask ifSet, Mask ifClear) { return Mask((m & ifSet) | (~m & ifClear)); }
    static uint32_t bits(Mask m) { return m; }
    static Mask fromBits(uint32_t b) { return Mask(b); }

    // ---- Sweep support: bytes, column rows, running sums -----------------
    static Words loadBytes(const uint8_t* p) {
        return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // The low byte of each word; requires words below 256.
    static void storeBytes(uint8_t* p, Words v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_cvtepi32_epi8(v));
    }
    static Words loadColumns(const uint32_t* p) { return _mm512_loadu_si512(p); }
    static void storeColumns(uint32_t* p, Words v) { _mm512_storeu_si512(p, v); }
    // Inclusive running sum of the lanes plus *carry (every lane the same),
    // modulo 2^32; *carry becomes the last lane, in every lane. Each step
    // adds the lanes k below (alignr with zeros shifts the lanes up by k).
    static Words runningSum(Words step, Words* carry) {
        const __m512i zero = _mm512_setzero_si512();
        step = _mm512_add_epi32(step, _mm512_alignr_epi32(step, zero, 15));
        step = _mm512_add_epi32(step, _mm512_alignr_epi32(step, zero, 14));
        step = _mm512_add_epi32(step, _mm512_alignr_epi32(step, zero, 12));
        step = _mm512_add_epi32(step, _mm512_alignr_epi32(step, zero, 8));
        const __m512i sums = _mm512_add_epi32(step, *carry);
        *carry = _mm512_permutexvar_epi32(_mm512_set1_epi32(15), sums);
        return sums;
    }
    static Words max(Words a, Words b) { return _mm512_max_epi32(a, b); }
    static Mask equal(Words a, Words b) { return _mm512_cmpeq_epi32_mask(a, b); }
    static Words laneIndex() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static Words shiftRight(Words v, int32_t bits) { return _mm512_srli_epi32(v, unsigned(bits)); }
    static Words bitAnd(Words a, Words b) { return _mm512_and_si512(a, b); }

    // ---- Wide square sums: 64-bit lanes, eight to a register -------------
    static constexpr bool hasWide = true;
    using Wide = __m512i;  // 8 x uint64_t (the same register type as Words: named apart)
    static Wide loadWide(const uint64_t* p) { return _mm512_loadu_si512(p); }
    static void storeWide(uint64_t* p, Wide v) { _mm512_storeu_si512(p, v); }
    static Wide wideAdd(Wide a, Wide b) { return _mm512_add_epi64(a, b); }
    static Wide wideSub(Wide a, Wide b) { return _mm512_sub_epi64(a, b); }
    static Wide wideFill(uint64_t v) { return _mm512_set1_epi64(int64_t(v)); }
    // Lanes 0 .. 7 and 8 .. 15 of words, sign-extended to 64 bits.
    static Wide lowHalf(Words v) { return _mm512_cvtepi32_epi64(_mm512_castsi512_si256(v)); }
    static Wide highHalf(Words v) { return _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(v, 1)); }
    // Products of the low 32 bits of each lane, signed, exact in 64 bits.
    static Wide mulWide(Wide a, Wide b) { return _mm512_mul_epi32(a, b); }
    // Inclusive running sum of eight 64-bit lanes plus *carry (every lane
    // the same), modulo 2^64; *carry becomes the last lane, in every lane.
    static Wide wideRunningSum(Wide step, Wide* carry) {
        const __m512i zero = _mm512_setzero_si512();
        step = _mm512_add_epi64(step, _mm512_alignr_epi64(step, zero, 7));
        step = _mm512_add_epi64(step, _mm512_alignr_epi64(step, zero, 6));
        step = _mm512_add_epi64(step, _mm512_alignr_epi64(step, zero, 4));
        const __m512i sums = _mm512_add_epi64(step, *carry);
        *carry = _mm512_permutexvar_epi64(_mm512_set1_epi64(7), sums);
        return sums;
    }
    // float(v) of the sixteen lanes low (0 .. 7) and high (8 .. 15), each
    // rounded once; requires 0 <= v < 2^63.
    static Floats fromWide(Wide low, Wide high) {
        return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtepi64_ps(low)), _mm512_cvtepi64_ps(high), 1);
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_certified
