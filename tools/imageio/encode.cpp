#include "encode.hpp"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "atomic_write.hpp"
#include "codecs.hpp"

namespace lt_io {

std::optional<OutputFormat> outputFormatOf(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".png") return OutputFormat::png;
    if (ext == ".tif" || ext == ".tiff") return OutputFormat::tiff;
    if (ext == ".pgm") return OutputFormat::pgm;
    if (ext == ".pbm") return OutputFormat::pbm;
    return std::nullopt;
}

const char* extensionOf(OutputFormat format) {
    switch (format) {
        case OutputFormat::png: return ".png";
        case OutputFormat::tiff: return ".tif";
        case OutputFormat::pgm: return ".pgm";
        case OutputFormat::pbm: return ".pbm";
    }
    return "";
}

bool holdsPages(OutputFormat format) { return format == OutputFormat::tiff; }

namespace {

void writeThroughFile(const std::string& path, const GreyImage& page,
                      void (*encode)(std::FILE*, const GreyImage&, bool), bool bilevel) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        throw ImageError(std::string("cannot create: ") + std::strerror(errno));
    }
    try {
        encode(file, page, bilevel);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    const bool failed = std::fflush(file) != 0 || std::ferror(file);
    const int savedErrno = errno;
    if (std::fclose(file) != 0 || failed) {
        throw ImageError(std::string("cannot write: ") + std::strerror(failed ? savedErrno : errno));
    }
}

}  // namespace

void writeImageFile(const std::string& path, const std::vector<GreyImage>& pages, bool bilevel) {
    const std::optional<OutputFormat> format = outputFormatOf(path);
    assert(format && !pages.empty() && (pages.size() == 1 || holdsPages(*format)));
    const bool oneBit = *format == OutputFormat::pbm || (bilevel && *format != OutputFormat::pgm);
    if (oneBit) {
        for (const GreyImage& page : pages) {
            if (std::any_of(page.pixels.begin(), page.pixels.end(), [](uint8_t v) { return v != 0 && v != 255; })) {
                throw ImageError("a 1-bit output needs every pixel to be 0 or 255");
            }
        }
    }
    writeAtomically(path, [&](const std::string& temporary) {
        switch (*format) {
            case OutputFormat::png: writeThroughFile(temporary, pages[0], encodePng, oneBit); break;
            case OutputFormat::pgm:
            case OutputFormat::pbm: writeThroughFile(temporary, pages[0], encodeNetpbm, oneBit); break;
            case OutputFormat::tiff: encodeTiff(temporary, pages, oneBit); break;
        }
    });
}

}  // namespace lt_io
