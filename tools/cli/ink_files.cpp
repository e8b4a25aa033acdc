#include "ink_files.hpp"

#include <cstdio>

#include "decode.hpp"

namespace lt_cli {

lt_eval::InkMap inkOf(const lt_io::GreyImage& page) {
    lt_eval::InkMap map{page.width, page.height, std::vector<uint8_t>(page.pixels.size())};
    for (std::size_t i = 0; i < page.pixels.size(); ++i) map.ink[i] = page.pixels[i] < 128;
    return map;
}

lt_eval::InkMap readInk(const std::string& path, uint64_t maxPixels) {
    lt_io::DecodeLimits limits;
    limits.maxPixels = maxPixels;
    const std::vector<lt_io::GreyImage> pages = lt_io::readImageFile(path, limits);
    if (pages.size() != 1) {
        throw lt_io::ImageError("holds " + std::to_string(pages.size()) + " pages; measures take one page per file");
    }
    return inkOf(pages[0]);
}

std::string measuresHeading() { return "F-measure  pseudo-F    PSNR dB       DRD       NRM"; }

std::string measuresRow(const lt_eval::Measures& m) {
    char text[128];
    std::snprintf(text, sizeof text, "%9.4f %9.4f %10.4f %9.4f %9.4f", m.fMeasure, m.pseudoFMeasure, m.psnr, m.drd,
                  m.nrm);
    return text;
}

}  // namespace lt_cli
