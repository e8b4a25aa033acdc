// Netpbm P1-P6, read and written by hand: the formats are a few lines of
// text header followed by samples, too simple to warrant a library.
#include <cctype>
#include <cstring>

#include "codecs.hpp"
#include "conversions.hpp"

namespace lt_io {

namespace {

// A cursor over the file's bytes that reads header tokens, skipping white
// space and # comments.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    uint32_t number(const char* what) {
        skipSpaceAndComments();
        if (pos_ >= bytes_.size() || !std::isdigit(bytes_[pos_])) {
            throw ImageError(std::string("bad Netpbm header: no ") + what);
        }
        uint64_t value = 0;
        while (pos_ < bytes_.size() && std::isdigit(bytes_[pos_])) {
            value = value * 10 + (bytes_[pos_++] - '0');
            if (value > 0xffffffffu) {
                throw ImageError(std::string("bad Netpbm header: ") + what + " out of range");
            }
        }
        return uint32_t(value);
    }

    // Plain formats: the next sample as text. P1 digits need no separators.
    uint32_t plainSample(bool singleDigit) {
        skipSpaceAndComments();
        if (pos_ >= bytes_.size()) {
            throw ImageError("truncated Netpbm data");
        }
        if (singleDigit) {
            const uint8_t c = bytes_[pos_++];
            if (c != '0' && c != '1') {
                throw ImageError("corrupt PBM data: a sample is neither 0 nor 1");
            }
            return c - '0';
        }
        return number("sample");
    }

    // The single white-space byte that ends the header of a raw format.
    void endOfHeader() {
        if (pos_ >= bytes_.size() || !std::isspace(bytes_[pos_])) {
            throw ImageError("bad Netpbm header");
        }
        ++pos_;
    }

    const uint8_t* raw(std::size_t count) {
        if (bytes_.size() - pos_ < count) {
            throw ImageError("truncated Netpbm data");
        }
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += count;
        return p;
    }

    void skip(std::size_t n) { pos_ += n; }

private:
    void skipSpaceAndComments() {
        while (pos_ < bytes_.size()) {
            if (std::isspace(bytes_[pos_])) {
                ++pos_;
            } else if (bytes_[pos_] == '#') {
                while (pos_ < bytes_.size() && bytes_[pos_] != '\n') {
                    ++pos_;
                }
            } else {
                break;
            }
        }
    }

    const std::vector<uint8_t>& bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

std::vector<GreyImage> decodeNetpbm(const std::vector<uint8_t>& file, const DecodeLimits& limits) {
    // The magic decides the kind below; bytes too short to hold it are not
    // read past, whatever picked this decoder.
    if (file.size() < 2 || file[0] != 'P' || file[1] < '1' || file[1] > '6') {
        throw ImageError("not a Netpbm file");
    }
    Reader in(file);
    in.skip(1);
    const char kind = char(file[1]);
    in.skip(1);
    const bool bitmap = kind == '1' || kind == '4';
    const bool colour = kind == '3' || kind == '6';
    const bool plain = kind <= '3';
    const uint32_t width = in.number("width");
    const uint32_t height = in.number("height");
    const uint32_t maxValue = bitmap ? 1 : in.number("maximum value");
    if (maxValue < 1 || maxValue > 65535) {
        throw ImageError("bad Netpbm header: maximum value must be 1 to 65535");
    }
    checkDimensions(width, height, limits);
    if (!plain) {
        in.endOfHeader();
    }

    GreyImage page{int32_t(width), int32_t(height), std::vector<uint8_t>(std::size_t(width) * height)};
    const int channels = colour ? 3 : 1;
    const std::size_t sampleBytes = maxValue > 255 ? 2 : 1;
    auto sample = [&](const uint8_t*& p) -> uint32_t {
        uint32_t v = *p++;
        if (sampleBytes == 2) {
            v = (v << 8) | *p++;  // Netpbm stores 16-bit samples big-endian
        }
        return v;
    };

    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = page.pixels.data() + std::size_t(y) * width;
        if (bitmap && !plain) {
            const uint8_t* bits = in.raw((width + 7) / 8);
            for (uint32_t x = 0; x < width; ++x) {
                row[x] = (bits[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;  // 1 is black in PBM
            }
            continue;
        }
        const uint8_t* data = plain ? nullptr : in.raw(std::size_t(width) * channels * sampleBytes);
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t grey[3];
            for (int c = 0; c < channels; ++c) {
                const uint32_t v = plain ? in.plainSample(bitmap) : sample(data);
                if (v > maxValue) {
                    throw ImageError("corrupt Netpbm data: a sample is above the maximum value");
                }
                grey[c] = bitmap ? (v ? 0 : 255) : scaleTo8(v, maxValue);
            }
            row[x] = colour ? lumaOf(grey[0], grey[1], grey[2]) : grey[0];
        }
    }
    std::vector<GreyImage> pages;
    pages.push_back(std::move(page));
    return pages;
}

void encodeNetpbm(std::FILE* file, const GreyImage& page, bool bilevel) {
    std::fprintf(file, bilevel ? "P4\n%d %d\n" : "P5\n%d %d\n255\n", page.width, page.height);
    if (!bilevel) {
        std::fwrite(page.pixels.data(), 1, page.pixels.size(), file);
        return;
    }
    std::vector<uint8_t> bits((std::size_t(page.width) + 7) / 8);
    for (int32_t y = 0; y < page.height; ++y) {
        std::fill(bits.begin(), bits.end(), 0);
        for (int32_t x = 0; x < page.width; ++x) {
            if (page.at(x, y) == 0) {
                bits[std::size_t(x) / 8] |= uint8_t(0x80u >> (x % 8));
            }
        }
        std::fwrite(bits.data(), 1, bits.size(), file);
    }
}

}  // namespace lt_io
