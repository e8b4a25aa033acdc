// A deterministic synthetic page for trying and timing binarization: dark
// text-like strokes in lines on a background lit unevenly (a gradient across
// the page and a soft shadow), with noise. The same arguments give the same
// bytes on every machine: only integer arithmetic and a fixed generator
// decide the pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace lt_sample {

// The page as width * height 8-bit grey pixels, rows packed top to bottom.
// Requires width >= 1 and height >= 1; a few megapixels (e.g. 2400 x 1600)
// give a picture like a scanned or photographed page, while a page too small
// for a line of text (a single row, say) holds only the lighting and noise. Different seeds give
// different text and noise on the same lighting.
std::vector<uint8_t> makeSamplePage(int32_t width, int32_t height, uint64_t seed);

// The page's ground truth: 1 where makeSamplePage(width, height, seed) drew
// ink, 0 where it left paper (before lighting and noise).
std::vector<uint8_t> makeSampleInk(int32_t width, int32_t height, uint64_t seed);

// The size makeSamplePage is used at by default: 2400 x 1600, 3.84 megapixels.
inline constexpr int32_t defaultSampleWidth = 2400;
inline constexpr int32_t defaultSampleHeight = 1600;

}  // namespace lt_sample
