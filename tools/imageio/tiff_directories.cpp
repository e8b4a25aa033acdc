#include "tiff_directories.hpp"

#include <set>

#include "file_bytes.hpp"

namespace lt_io {

std::vector<TiffDirectory> readTiffDirectories(std::FILE* in, uint64_t size, std::size_t maxDirectories) {
    std::vector<TiffDirectory> directories;
    uint8_t head[8];
    if (size < 8 || !readAt(in, 0, head, 8)) return directories;
    const bool little = head[0] == 'I' && head[1] == 'I';
    if (!little && !(head[0] == 'M' && head[1] == 'M')) return directories;
    auto number = [&](const uint8_t* p, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * (little ? i : bytes - 1 - i));
        return v;
    };
    if (number(head + 2, 2) != 42) return directories;
    auto rational = [&](uint32_t offset) -> double {
        uint8_t r[8];
        if (uint64_t(offset) + 8 > size || !readAt(in, offset, r, 8)) return 0;
        const uint32_t denominator = number(r + 4, 4);
        return denominator == 0 ? 0 : double(number(r, 4)) / double(denominator);
    };
    std::set<uint32_t> seen;
    for (uint32_t ifd = number(head + 4, 4); ifd != 0 && directories.size() < maxDirectories && seen.insert(ifd).second;) {
        uint8_t count[2];
        if (uint64_t(ifd) + 2 > size || !readAt(in, ifd, count, 2)) break;
        const uint32_t entries = number(count, 2);
        if (uint64_t(ifd) + 2 + 12ull * entries + 4 > size) break;
        std::vector<uint8_t> table(12 * std::size_t(entries) + 4);
        if (!readAt(in, ifd + 2, table.data(), table.size())) break;
        TiffDirectory d;
        for (uint32_t e = 0; e < entries; ++e) {
            const uint8_t* entry = &table[12 * std::size_t(e)];
            const uint32_t tag = number(entry, 2), type = number(entry + 2, 2);
            const uint32_t value = type == 3 ? number(entry + 8, 2) : number(entry + 8, 4);
            const bool whole = type == 3 || type == 4;  // SHORT or LONG
            if (tag == 256 && whole) d.width = value;
            else if (tag == 257 && whole) d.height = value;
            else if (tag == 282 && type == 5) d.xResolution = rational(value);
            else if (tag == 283 && type == 5) d.yResolution = rational(value);
            else if (tag == 296 && type == 3) d.resolutionUnit = value;
        }
        directories.push_back(d);
        ifd = number(&table[12 * std::size_t(entries)], 4);
    }
    return directories;
}

std::optional<Resolution> resolutionOf(const TiffDirectory& d) {
    if (d.resolutionUnit == 2) return fromPerMetre(d.xResolution / metresPerInch, d.yResolution / metresPerInch);
    if (d.resolutionUnit == 3) return fromPerMetre(d.xResolution * 100, d.yResolution * 100);
    return std::nullopt;
}

}  // namespace lt_io
