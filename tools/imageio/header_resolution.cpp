#include "header_resolution.hpp"

#include <cstring>

#include "file_bytes.hpp"
#include "tiff_directories.hpp"

namespace lt_io {

namespace {

std::optional<Resolution> perUnit(double x, double y, int unit) {  // unit: 1 inch, 2 cm (JFIF)
    const double toInch = unit == 1 ? 1.0 : 2.54;
    if (unit != 1 && unit != 2) return std::nullopt;
    return fromPerMetre(x * toInch / metresPerInch, y * toInch / metresPerInch);
}

}  // namespace

std::optional<Resolution> pngResolution(std::FILE* in, uint64_t size) {
    for (uint64_t at = 8; at + 12 <= size;) {
        uint8_t head[8];
        if (!readAt(in, at, head, 8)) return std::nullopt;
        const uint32_t length = bigEndian(head, 4);
        if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0) return std::nullopt;
        if (std::memcmp(head + 4, "pHYs", 4) == 0) {
            uint8_t b[9];
            if (length != 9 || !readAt(in, at + 8, b, 9) || b[8] != 1) return std::nullopt;
            return fromPerMetre(bigEndian(b, 4), bigEndian(b + 4, 4));
        }
        at += uint64_t(length) + 12;
    }
    return std::nullopt;
}

std::vector<std::optional<Resolution>> tiffResolutions(std::FILE* in, uint64_t size, std::size_t maxPages) {
    std::vector<std::optional<Resolution>> pages;
    for (const TiffDirectory& d : readTiffDirectories(in, size, maxPages)) pages.push_back(resolutionOf(d));
    return pages;
}

std::optional<Resolution> jpegResolution(std::FILE* in, uint64_t size) {
    std::optional<Resolution> exif;
    for (uint64_t at = 2; at + 4 <= size;) {
        uint8_t marker[4];
        if (!readAt(in, at, marker, 4) || marker[0] != 0xff) break;
        if (marker[1] == 0xda || marker[1] == 0xd9) break;  // start of scan, end of image
        const uint32_t length = bigEndian(marker + 2, 2);
        if (length < 2 || at + 2 + length > size) break;
        if (marker[1] == 0xe0 && length >= 16) {
            uint8_t jfif[14];
            if (readAt(in, at + 4, jfif, 14) && std::memcmp(jfif, "JFIF", 5) == 0 && (jfif[7] == 1 || jfif[7] == 2)) {
                if (auto r = perUnit(bigEndian(jfif + 8, 2), bigEndian(jfif + 10, 2), jfif[7])) return r;
            }
        } else if (marker[1] == 0xe1 && length >= 8 + 6 && !exif) {
            std::vector<uint8_t> block(length - 2);
            if (readAt(in, at + 4, block.data(), block.size()) && std::memcmp(block.data(), "Exif\0\0", 6) == 0) {
                // The Exif block is a TIFF structure; its first directory
                // describes the main image.
                std::FILE* tiff = fmemopen(block.data() + 6, block.size() - 6, "rb");
                if (tiff) {
                    const std::vector<TiffDirectory> d = readTiffDirectories(tiff, block.size() - 6, 1);
                    std::fclose(tiff);
                    if (!d.empty()) exif = resolutionOf(d[0]);
                }
            }
        }
        at += 2 + length;
    }
    return exif;
}

}  // namespace lt_io
