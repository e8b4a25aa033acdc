// One image read from standard input ("-"), held in memory so that every
// decoder can seek in it as in a file.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "grey_image.hpp"

namespace lt_io {

// Reads standard input to its end, at most maxBytes: more is refused with
// ImageError before it is all read (a stream without end, such as a device,
// costs no more than the bound).
std::vector<uint8_t> readStandardInput(uint64_t maxBytes);

// The bound for a page limit: what a page of maxPixels can take as an
// uncompressed file of 16-bit RGBA samples (8 bytes per pixel), plus room
// for headers and metadata.
uint64_t standardInputBound(uint64_t maxPixels);

// A file's bytes in memory read as readImageFile reads a file: every page,
// each handed to sink in turn. Throws ImageError.
void readImageMemory(const std::vector<uint8_t>& bytes, const DecodeLimits& limits, const PageSink& sink);

// The pages and header pixels of a file in memory, as countPages and
// countPixels tell them of a file.
int countPagesInMemory(const std::vector<uint8_t>& bytes);
std::optional<uint64_t> countPixelsInMemory(const std::vector<uint8_t>& bytes);

}  // namespace lt_io
