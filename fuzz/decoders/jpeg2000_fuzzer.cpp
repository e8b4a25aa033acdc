// Reads arbitrary bytes as a JPEG 2000 file through the tool's decoder and
// its resolution-box reader. Any input must end in a page or in ImageError;
// a page must be exactly as large as it says and within the limit. The
// limit is high enough for real codestream shapes (many tiles, many
// resolution levels) and low enough that the decoder's 4 bytes per sample of
// at most 4 components stay under the smoke run's memory limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "codecs.hpp"
#include "grey_image.hpp"

namespace {

constexpr uint64_t maxPixels = uint64_t(1) << 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;  // fmemopen needs a buffer
    std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!in) std::abort();
    lt_io::DecodeLimits limits;
    limits.maxPixels = maxPixels;
    (void)lt_io::jpeg2000Resolution(in, size);
    if (std::fseek(in, 0, SEEK_SET) != 0) std::abort();
    try {
        const lt_io::GreyImage page = lt_io::decodeJpeg2000(in, size, limits);
        const uint64_t pixels = uint64_t(page.width) * uint64_t(page.height);
        if (page.width < 1 || page.height < 1 || pixels > maxPixels || page.pixels.size() != pixels) std::abort();
    } catch (const lt_io::ImageError&) {
        // the refusal the tool reports to its user
    }
    std::fclose(in);
    return 0;
}
