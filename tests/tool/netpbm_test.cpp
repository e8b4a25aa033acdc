// Raw 8-bit PGM and PBM in whole rows against a decoder written from the
// format's definition, byte for byte, for widths on and off the 8-pixel
// boundary; the per-sample reader of the other kinds against the same
// pictures; and storage handed from page to page.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "codecs.hpp"
#include "decode.hpp"
#include "encode.hpp"
#include "image_files.hpp"

using lt_io::GreyImage;
using lt_tool_test::ScratchFolder;

namespace {

struct RawFile {
    std::vector<uint8_t> bytes;  // header and samples
    std::vector<uint8_t> expected;  // the grey page, from the definition
};

void append(std::vector<uint8_t>& bytes, const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

// P5 with one byte per sample (maxValue <= 255): grey = round(v * 255 / max).
RawFile rawGrey(int w, int h, uint32_t maxValue, unsigned seed) {
    std::mt19937 random(seed);
    RawFile f;
    append(f.bytes, "P5\n# comment\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + std::to_string(maxValue) + "\n");
    for (int i = 0; i < w * h; ++i) {
        const uint32_t v = random() % (maxValue + 1);
        f.bytes.push_back(uint8_t(v));
        f.expected.push_back(uint8_t(std::lround(v * 255.0 / maxValue)));
    }
    return f;
}

// P4: rows of ceil(w / 8) bytes, pixel x in bit 7 - x % 8 of byte x / 8,
// 1 black; the bits past the row's end are random and mean nothing.
RawFile rawBitmap(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    RawFile f;
    append(f.bytes, "P4 " + std::to_string(w) + " " + std::to_string(h) + "\n");
    const int rowBytes = (w + 7) / 8;
    for (int y = 0; y < h; ++y) {
        std::vector<uint8_t> row(static_cast<std::size_t>(rowBytes));
        for (uint8_t& b : row) b = uint8_t(random());
        f.bytes.insert(f.bytes.end(), row.begin(), row.end());
        for (int x = 0; x < w; ++x) f.expected.push_back((row[std::size_t(x / 8)] >> (7 - x % 8)) & 1 ? 0 : 255);
    }
    return f;
}

const int widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 64, 101};

}  // namespace

TEST(RawNetpbm, GreyAndBitmapsMatchTheirDefinition) {
    for (const int w : widths) {
        for (const uint32_t maxValue : {255u, 254u, 100u, 7u, 1u}) {
            SCOPED_TRACE("P5 width " + std::to_string(w) + " max " + std::to_string(maxValue));
            const RawFile f = rawGrey(w, 5, maxValue, unsigned(w) * 7 + maxValue);
            const std::vector<GreyImage> pages = lt_io::decodeNetpbm(f.bytes, {});
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0].width, w);
            EXPECT_EQ(pages[0].pixels, f.expected);
        }
        SCOPED_TRACE("P4 width " + std::to_string(w));
        const RawFile f = rawBitmap(w, 5, unsigned(w));
        const std::vector<GreyImage> pages = lt_io::decodeNetpbm(f.bytes, {});
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].pixels, f.expected);
    }
}

// Written pages come back as they were, and the bytes on disk are the
// format's: PGM samples as they stand, PBM bits packed with zero padding.
TEST(RawNetpbm, WrittenBytesAreTheFormatsAndReadBackIdentical) {
    ScratchFolder folder;
    std::mt19937 random(5);
    for (const int w : widths) {
        SCOPED_TRACE("width " + std::to_string(w));
        const int h = 3;
        GreyImage grey{w, h, std::vector<uint8_t>(std::size_t(w) * h)}, bits = grey;
        for (uint8_t& v : grey.pixels) v = uint8_t(random());
        for (uint8_t& v : bits.pixels) v = random() & 1 ? 255 : 0;
        lt_io::writeImageFile(folder.path("g.pgm"), {grey}, false);
        lt_io::writeImageFile(folder.path("b.pbm"), {bits}, true);
        const std::vector<uint8_t> pgm = lt_tool_test::readBytes(folder.path("g.pgm"));
        const std::vector<uint8_t> pbm = lt_tool_test::readBytes(folder.path("b.pbm"));
        ASSERT_GE(pgm.size(), grey.pixels.size());
        EXPECT_EQ(std::vector<uint8_t>(pgm.end() - std::ptrdiff_t(grey.pixels.size()), pgm.end()), grey.pixels);
        const std::size_t rowBytes = (std::size_t(w) + 7) / 8;
        std::vector<uint8_t> packed(rowBytes * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (bits.at(x, y) == 0) packed[std::size_t(y) * rowBytes + std::size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        ASSERT_GE(pbm.size(), packed.size());
        EXPECT_EQ(std::vector<uint8_t>(pbm.end() - std::ptrdiff_t(packed.size()), pbm.end()), packed);
        EXPECT_EQ(lt_io::readImageFile(folder.path("g.pgm"), {}).at(0).pixels, grey.pixels);
        EXPECT_EQ(lt_io::readImageFile(folder.path("b.pbm"), {}).at(0).pixels, bits.pixels);
    }
}

// The same picture as plain text (read a sample at a time) and as raw bytes
// (read in rows): the same pixels.
TEST(RawNetpbm, PlainAndRawKindsAgree) {
    for (const uint32_t maxValue : {255u, 9u}) {
        const RawFile raw = rawGrey(13, 4, maxValue, maxValue);
        const std::size_t header = raw.bytes.size() - 13 * 4;
        std::vector<uint8_t> plain;
        append(plain, "P2 13 4 " + std::to_string(maxValue) + "\n");
        for (std::size_t i = header; i < raw.bytes.size(); ++i) append(plain, std::to_string(raw.bytes[i]) + " ");
        EXPECT_EQ(lt_io::decodeNetpbm(plain, {}).at(0).pixels, lt_io::decodeNetpbm(raw.bytes, {}).at(0).pixels);
    }
    const RawFile bitmap = rawBitmap(11, 3, 2);
    std::vector<uint8_t> plain;
    append(plain, "P1 11 3\n");
    for (const uint8_t v : bitmap.expected) append(plain, v ? "0" : "1");
    EXPECT_EQ(lt_io::decodeNetpbm(plain, {}).at(0).pixels, bitmap.expected);
}

TEST(RawNetpbm, SamplesAboveTheMaximumAndShortFilesAreRefused) {
    RawFile f = rawGrey(9, 3, 100, 1);
    f.bytes.back() = 101;
    EXPECT_THROW(lt_io::decodeNetpbm(f.bytes, {}), lt_io::ImageError);
    for (RawFile g : {rawGrey(9, 3, 255, 1), rawGrey(9, 3, 7, 1), rawBitmap(9, 3, 1)}) {
        g.bytes.pop_back();
        try {
            lt_io::decodeNetpbm(g.bytes, {});
            ADD_FAILURE() << "a file one byte short was read";
        } catch (const lt_io::ImageError& e) {
            EXPECT_NE(std::string(e.what()).find("truncated"), std::string::npos) << e.what();
        }
    }
}

// One storage through pages of changing sizes: each page as a fresh one
// reads, the storage taken by the page that uses it.
TEST(PageStorage, ReusedStorageGivesTheSamePixelsAsFresh) {
    std::vector<uint8_t> storage;
    lt_io::DecodeLimits limits;
    limits.reuse = &storage;
    unsigned seed = 1;
    for (const int w : {40, 7, 40, 64, 3}) {
        const RawFile f = w % 2 ? rawBitmap(w, 6, ++seed) : rawGrey(w, 6, w == 64 ? 255 : 31, ++seed);
        std::vector<GreyImage> pages;
        std::FILE* in = ::fmemopen(const_cast<uint8_t*>(f.bytes.data()), f.bytes.size(), "rb");
        ASSERT_NE(in, nullptr);
        lt_io::decodeNetpbm(in, f.bytes.size(), limits, [&](GreyImage&& page, int) { pages.push_back(std::move(page)); });
        std::fclose(in);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].pixels, f.expected) << "width " << w;
        EXPECT_TRUE(storage.empty());
        storage = std::move(pages[0].pixels);
    }
}
