#include "decode.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "codecs.hpp"

namespace lt_io {

void checkDimensions(uint64_t width, uint64_t height, const DecodeLimits& limits, int pageNumber) {
    const std::string where = pageNumber > 0 ? "page " + std::to_string(pageNumber) + ": " : "";
    if (width == 0 || height == 0) {
        throw ImageError(where + "the image has no pixels (" + std::to_string(width) + " x " +
                         std::to_string(height) + ")");
    }
    // Widths and heights reach the imaging layer as 32-bit plane coordinates.
    if (width > 0x7fffffffu || height > 0x7fffffffu || width * height > limits.maxPixels) {
        throw ImageError(where + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels is above the pixel limit of " + std::to_string(limits.maxPixels) +
                         " (see --max-pixels)");
    }
}

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::vector<uint8_t> readAll(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw ImageError(std::string("cannot open: ") + std::strerror(errno));
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (std::ferror(file.get())) {
        throw ImageError(std::string("cannot read: ") + std::strerror(errno));
    }
    return bytes;
}

bool startsWith(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

}  // namespace

std::vector<GreyImage> readImageFile(const std::string& path, const DecodeLimits& limits) {
    const std::vector<uint8_t> bytes = readAll(path);
    if (bytes.empty()) {
        throw ImageError("the file is empty");
    }
    if (startsWith(bytes, {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a})) {
        return decodePng(bytes, limits);
    }
    if (startsWith(bytes, {0xff, 0xd8, 0xff})) {
        return decodeJpeg(bytes, limits);
    }
    if (startsWith(bytes, {'I', 'I', 42, 0}) || startsWith(bytes, {'M', 'M', 0, 42}) ||
        startsWith(bytes, {'I', 'I', 43, 0}) || startsWith(bytes, {'M', 'M', 0, 43})) {
        return decodeTiff(path, limits);
    }
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6') {
        return decodeNetpbm(bytes, limits);
    }
    if (isJpeg2000(bytes.data(), bytes.size())) {
        std::unique_ptr<std::FILE, FileCloser> in(fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb"));
        if (!in) throw ImageError(std::string("cannot read: ") + std::strerror(errno));
        return {decodeJpeg2000(in.get(), bytes.size(), limits)};
    }
    throw ImageError("not a PNG, JPEG, TIFF, JPEG 2000 or Netpbm (PBM/PGM/PPM) file");
}

}  // namespace lt_io
