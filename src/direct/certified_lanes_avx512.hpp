// Sixteen lanes of the certified decision with AVX-512 (F, BW, DQ, VL):
// 32-bit integers and binary32 floats in 512-bit registers, masks in mask
// registers. The same interface as ScalarFloatLanes. Include only from a
// unit compiled with the AVX-512 flags that defines
// LOCALTHRESH_KERNEL_TARGET_AVX512 (frame/kernel_target.hpp).
#pragma once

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
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_certified
