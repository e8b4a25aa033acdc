// Reads arbitrary bytes as an image file of one format, through the decoder
// the tool uses for it, under a small pixel limit. Any input must end in
// pages or in ImageError; a page must be exactly as large as it says and
// within the limit. Crashes, leaks and undefined behaviour are the sanitizers'.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs.hpp"
#include "grey_image.hpp"

namespace {

// Small enough that every accepted page decodes in microseconds, large
// enough for the seed files.
constexpr uint64_t maxPixels = 1 << 16;

#if defined(LOCALTHRESH_FUZZ_FORMAT_tiff)
// libtiff opens files by name: the bytes go to one private file per process.
std::string scratchPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/localthresh-fuzz-tiff-" +
           std::to_string(::getpid()) + ".tif";
}

std::vector<lt_io::GreyImage> decode(const std::vector<uint8_t>& bytes,
                                     const lt_io::DecodeLimits& limits) {
    static const std::string path = scratchPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::abort();
    }
    std::fclose(file);
    return lt_io::decodeTiff(path, limits);
}
#else
std::vector<lt_io::GreyImage> decode(const std::vector<uint8_t>& bytes,
                                     const lt_io::DecodeLimits& limits) {
#if defined(LOCALTHRESH_FUZZ_FORMAT_png)
    return lt_io::decodePng(bytes, limits);
#elif defined(LOCALTHRESH_FUZZ_FORMAT_jpeg)
    return lt_io::decodeJpeg(bytes, limits);
#elif defined(LOCALTHRESH_FUZZ_FORMAT_netpbm)
    return lt_io::decodeNetpbm(bytes, limits);
#else
#error "LOCALTHRESH_FUZZ_FORMAT_<format> names the decoder"
#endif
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    lt_io::DecodeLimits limits;
    limits.maxPixels = maxPixels;
    try {
        const std::vector<lt_io::GreyImage> pages = decode(bytes, limits);
        if (pages.empty()) {
            std::abort();  // success must deliver at least one page
        }
        for (const lt_io::GreyImage& page : pages) {
            const uint64_t pixels = uint64_t(page.width) * uint64_t(page.height);
            if (page.width < 1 || page.height < 1 || pixels > maxPixels ||
                page.pixels.size() != pixels) {
                std::abort();
            }
        }
    } catch (const lt_io::ImageError&) {
        // the refusal the tool reports to its user
    }
    return 0;
}
