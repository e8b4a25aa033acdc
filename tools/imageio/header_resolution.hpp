// The resolution a file's header states, read from its bytes apart from the
// decoding of its pixels: PNG pHYs, JPEG JFIF density or Exif
// X/YResolution, TIFF X/YResolution with ResolutionUnit (per page), JPEG
// 2000 resolution boxes. Netpbm states none.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "resolution.hpp"

namespace lt_io {

// A PNG's pHYs chunk in pixels per metre (unit 1); nothing for an aspect
// ratio only (unit 0), a missing chunk or one after the image data.
std::optional<Resolution> pngResolution(std::FILE* in, uint64_t size);

// A JPEG's JFIF density when it has a unit (1 per inch, 2 per cm), else its
// Exif XResolution and YResolution (ResolutionUnit 2 inch, the default, or
// 3 cm); nothing otherwise. Only the markers before the first scan are read.
std::optional<Resolution> jpegResolution(std::FILE* in, uint64_t size);

// The resolution of each page of a TIFF (X/YResolution with ResolutionUnit:
// 1 none, 2 inch, the default, 3 cm), in page order, at most maxPages.
std::vector<std::optional<Resolution>> tiffResolutions(std::FILE* in, uint64_t size, std::size_t maxPages);

}  // namespace lt_io
