// The WebAssembly SIMD128 lanes of the kernels' one lane vocabulary, the
// interface of Avx2Lanes (lanes_avx2.hpp): count = 2 doubles in a 128-bit
// register with their 32-bit words in the low half of another, and wide
// words (4) in a full one. WebAssembly's double operations round as IEEE
// 754 binary64 does, like the scalar code, and its conversions of 32-bit
// words are exact. Include only from a unit compiled with -msimd128 that
// defines LOCALTHRESH_KERNEL_TARGET_SIMD128 (frame/kernel_target.hpp).
#pragma once

#include <wasm_simd128.h>

#include <cstdint>

#include "frame/kernel_target.hpp"

namespace localThresh_lanes {
inline namespace LOCALTHRESH_KERNEL_TAG {

struct Simd128Lanes {
    static constexpr int32_t count = 2;

    // One 128-bit register under five types, so that the vocabulary's
    // overloads (add of words, of wide words and of doubles; select of word
    // and of double masks) stay apart as they do with the x86 types. Words
    // and word masks use lanes 0 and 1; their other two lanes are never
    // stored or converted.
    struct Words { v128_t v; };
    struct Doubles { v128_t v; };
    struct WordMask { v128_t v; };
    struct DoubleMask { v128_t v; };
    struct WideWords { v128_t v; };

    static Words loadWords(const uint32_t* p) { return {wasm_v128_load64_zero(p)}; }
    // Two bytes, zero-extended to words.
    static Words loadBytes(const uint8_t* p) { return {wasm_u32x4_make(p[0], p[1], 0, 0)}; }
    // The low byte of every word; requires words below 256.
    static void storeBytes(uint8_t* p, Words w) {
        p[0] = uint8_t(wasm_u32x4_extract_lane(w.v, 0));
        p[1] = uint8_t(wasm_u32x4_extract_lane(w.v, 1));
    }
    static Words words(uint32_t v) { return {wasm_u32x4_splat(v)}; }
    static Words add(Words a, Words b) { return {wasm_i32x4_add(a.v, b.v)}; }  // modulo 2^32
    static Words sub(Words a, Words b) { return {wasm_i32x4_sub(a.v, b.v)}; }  // modulo 2^32
    // Exact: the low two unsigned words converted directly.
    static Doubles toDoubles(Words w) { return {wasm_f64x2_convert_low_u32x4(w.v)}; }

    static Doubles loadDoubles(const double* p) { return {wasm_v128_load(p)}; }
    static Doubles doubles(double v) { return {wasm_f64x2_splat(v)}; }
    // Each lane's index: 0, 1.
    static Doubles lanes() { return {wasm_f64x2_make(0.0, 1.0)}; }
    static Doubles add(Doubles a, Doubles b) { return {wasm_f64x2_add(a.v, b.v)}; }
    static Doubles sub(Doubles a, Doubles b) { return {wasm_f64x2_sub(a.v, b.v)}; }
    static Doubles mul(Doubles a, Doubles b) { return {wasm_f64x2_mul(a.v, b.v)}; }
    static Doubles div(Doubles a, Doubles b) { return {wasm_f64x2_div(a.v, b.v)}; }
    static Doubles sqrt(Doubles a) { return {wasm_f64x2_sqrt(a.v)}; }
    // Clears the sign bit, as std::fabs does (NaN stays NaN).
    static Doubles abs(Doubles a) { return {wasm_f64x2_abs(a.v)}; }

    // a >= b, false where either is NaN, as the scalar operator >= is.
    static DoubleMask greaterEqual(Doubles a, Doubles b) { return {wasm_f64x2_ge(a.v, b.v)}; }
    static Doubles select(DoubleMask m, Doubles ifSet, Doubles ifClear) {
        return {wasm_v128_bitselect(ifSet.v, ifClear.v, m.v)};
    }
    // The same lanes as a word mask: the low word of each 64-bit lane.
    static WordMask narrow(DoubleMask m) { return {wasm_i32x4_shuffle(m.v, m.v, 0, 2, 0, 2)}; }

    static WordMask equal(Words a, Words b) { return {wasm_i32x4_eq(a.v, b.v)}; }
    // Unsigned v <= 1: min(v, 1) is v exactly then.
    static WordMask atMostOne(Words w) {
        return {wasm_i32x4_eq(wasm_u32x4_min(w.v, wasm_u32x4_splat(1)), w.v)};
    }
    static Words select(WordMask m, Words ifSet, Words ifClear) {
        return {wasm_v128_bitselect(ifSet.v, ifClear.v, m.v)};
    }

    // ---- Wide words: wideCount = 2 * count words in one register ----
    static constexpr int32_t wideCount = 4;

    static WideWords loadWideWords(const uint32_t* p) { return {wasm_v128_load(p)}; }
    static void storeWideWords(uint32_t* p, WideWords w) { wasm_v128_store(p, w.v); }
    // wideCount bytes, zero-extended (or, signed, sign-extended) to words.
    static WideWords loadWideBytes(const uint8_t* p) {
        return {wasm_u32x4_extend_low_u16x8(wasm_u16x8_extend_low_u8x16(wasm_v128_load32_zero(p)))};
    }
    static WideWords loadWideSignedBytes(const uint8_t* p) {
        return {wasm_i32x4_extend_low_i16x8(wasm_i16x8_extend_low_i8x16(wasm_v128_load32_zero(p)))};
    }
    static WideWords wideWords(uint32_t v) { return {wasm_u32x4_splat(v)}; }
    static WideWords add(WideWords a, WideWords b) { return {wasm_i32x4_add(a.v, b.v)}; }  // mod 2^32
    static WideWords mul(WideWords a, WideWords b) { return {wasm_i32x4_mul(a.v, b.v)}; }  // low 32 bits
    static WideWords bitAnd(WideWords a, WideWords b) { return {wasm_v128_and(a.v, b.v)}; }
    static WideWords bitOr(WideWords a, WideWords b) { return {wasm_v128_or(a.v, b.v)}; }
    template <int bits>
    static WideWords shiftRight(WideWords w) {
        return {wasm_u32x4_shr(w.v, bits)};
    }
    // Inclusive prefix sums of the words, modulo 2^32.
    static WideWords prefixSums(WideWords w) {
        const v128_t zero = wasm_i32x4_const(0, 0, 0, 0);
        v128_t v = wasm_i32x4_add(w.v, wasm_i32x4_shuffle(zero, w.v, 0, 4, 5, 6));  // + shifted one word
        return {wasm_i32x4_add(v, wasm_i32x4_shuffle(zero, v, 0, 1, 4, 5))};          // + shifted two
    }
    static WideWords broadcastLast(WideWords w) { return {wasm_i32x4_shuffle(w.v, w.v, 3, 3, 3, 3)}; }
    static uint32_t firstWord(WideWords w) { return wasm_u32x4_extract_lane(w.v, 0); }
    // The low and the high count words as doubles; requires words below 2^31.
    static Doubles lowToDoubles(WideWords w) { return {wasm_f64x2_convert_low_i32x4(w.v)}; }
    static Doubles highToDoubles(WideWords w) {
        return {wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(w.v, w.v, 2, 3, 2, 3))};
    }
    static void storeDoubles(double* p, Doubles d) { wasm_v128_store(p, d.v); }
    static Doubles broadcastLast(Doubles d) { return {wasm_i64x2_shuffle(d.v, d.v, 1, 1)}; }
    static double firstDouble(Doubles d) { return wasm_f64x2_extract_lane(d.v, 0); }

    // ---- Mask bytes ----
    static constexpr int32_t byteCount = 16;
    // Bit i set where byte i of p[0 .. byteCount - 1] is neither 0 nor 255.
    static uint64_t unknownMaskBytes(const uint8_t* p) {
        const v128_t m = wasm_v128_load(p);
        const v128_t known = wasm_v128_or(wasm_i8x16_eq(m, wasm_i8x16_splat(0)),
                                          wasm_i8x16_eq(m, wasm_i8x16_splat(-1)));
        return ~uint32_t(wasm_i8x16_bitmask(known)) & 0xFFFFu;
    }
};

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_lanes
