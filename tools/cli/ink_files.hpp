// Image files as ink maps, and the table the measuring commands print.
#pragma once

#include <cstdint>
#include <string>

#include "grey_image.hpp"
#include "measures.hpp"

namespace lt_cli {

// Ink where a grey pixel is dark: below 128. Black-on-white results and
// ground truths (PBM black, PNG 0) read the same way whatever their format.
lt_eval::InkMap inkOf(const lt_io::GreyImage& page);

// The single page of the image file at path as an ink map. Throws
// lt_io::ImageError (a multi-page file, or anything readImageFile refuses).
lt_eval::InkMap readInk(const std::string& path, uint64_t maxPixels);

// The column heads of the measures and one row of their values, aligned
// with each other: F-measure, pseudo-F-measure, PSNR, DRD, NRM.
std::string measuresHeading();
std::string measuresRow(const lt_eval::Measures& m);

}  // namespace lt_cli
