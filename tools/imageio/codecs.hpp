// One decoder and one encoder per file format. Internal to the image I/O
// library: callers use decode.hpp and encode.hpp, which pick among them.
// Every function throws ImageError with a user-facing reason on failure.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "grey_image.hpp"
#include "resolution.hpp"

namespace lt_io {

// Decoders take the whole file's bytes (already read) and return its pages.
std::vector<GreyImage> decodePng(const std::vector<uint8_t>& file, const DecodeLimits& limits);
std::vector<GreyImage> decodeJpeg(const std::vector<uint8_t>& file, const DecodeLimits& limits);
std::vector<GreyImage> decodeTiff(const std::string& path, const DecodeLimits& limits);
std::vector<GreyImage> decodeNetpbm(const std::vector<uint8_t>& file, const DecodeLimits& limits);

// JPEG 2000: a JP2 file (its signature box first) or a raw J2K codestream
// (its SOC and SIZ markers first), recognised from the first 12 bytes.
bool isJpeg2000(const uint8_t* head, std::size_t length);
// Decodes the single page of the JPEG 2000 file read from the start of in
// (size bytes, seekable). The header's size is tested against the limit
// before any sample is decoded; truncated or damaged codestreams fail.
GreyImage decodeJpeg2000(std::FILE* in, uint64_t size, const DecodeLimits& limits);
// The resolution of a JP2 file's resolution box (capture, else display),
// or nothing (no box, a raw codestream, an unusable value).
std::optional<Resolution> jpeg2000Resolution(std::FILE* in, uint64_t size);

// Encoders write to an open file (PNG, Netpbm) or a path (TIFF, whose
// library opens files itself). bilevel requests 1 bit per pixel and requires
// every pixel to be 0 or 255; Netpbm writes PBM when bilevel, PGM otherwise.
void encodePng(std::FILE* file, const GreyImage& page, bool bilevel);
void encodeNetpbm(std::FILE* file, const GreyImage& page, bool bilevel);
// All pages into one TIFF: 8-bit grey with Deflate compression, or 1-bit
// CCITT Group 4 (white is 0, the fax convention) when bilevel.
void encodeTiff(const std::string& path, const std::vector<GreyImage>& pages, bool bilevel);

}  // namespace lt_io
