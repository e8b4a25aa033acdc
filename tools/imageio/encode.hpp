// Writing grey pages to image files, by the target's extension.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "grey_image.hpp"

namespace lt_io {

enum class OutputFormat { png, tiff, pgm, pbm };

// .png, .tif/.tiff, .pgm, .pbm (any letter case); nothing for other names.
std::optional<OutputFormat> outputFormatOf(const std::string& path);

// The usual extension of a format, with its dot.
const char* extensionOf(OutputFormat format);

// True when the format can hold several pages in one file (TIFF only).
bool holdsPages(OutputFormat format);

// Writes the pages to path atomically (atomic_write.hpp). bilevel asks for
// 1 bit per pixel: 1-bit PNG, CCITT Group 4 TIFF; PBM is always 1-bit and
// PGM never. 1-bit output requires every pixel to be 0 or 255.
// Requires a known extension, at least one page, and one page unless the
// format holds pages. Throws ImageError.
void writeImageFile(const std::string& path, const std::vector<GreyImage>& pages, bool bilevel);

}  // namespace lt_io
