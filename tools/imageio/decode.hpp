// Reading image files into grey pages.
#pragma once

#include <string>
#include <vector>

#include "grey_image.hpp"

namespace lt_io {

// Reads every page of the file at path (one for all formats but TIFF, which
// yields each of its pages in order) and converts it to 8-bit grey by the
// rules of conversions.hpp. The format is found from the file's first bytes,
// not its name: PNG, JPEG, TIFF, or Netpbm P1-P6.
// Throws ImageError with a reason (unreadable, unknown format, truncated or
// corrupt data, above the pixel limit); nothing is returned partially.
std::vector<GreyImage> readImageFile(const std::string& path, const DecodeLimits& limits);

}  // namespace lt_io
