// Writes the decoder fuzzers' seed corpus: a few tiny valid files per format
// from the tool's own encoders (JPEG, which the tool does not write, through
// libjpeg), a truncated copy of each, and the hostile shapes the decoders
// must refuse cheaply. Usage: fuzz_make_seeds <corpus dir>; the directories
// png/, jpeg/, tiff/ and netpbm/ must exist.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs.hpp"
#include "grey_image.hpp"
#include "hostile_shapes.hpp"

namespace {

lt_io::GreyImage pattern(int32_t width, int32_t height, bool bilevel) {
    lt_io::GreyImage page;
    page.width = width;
    page.height = height;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int v = (x * 37 + y * 91) & 0xff;
            page.pixels.push_back(bilevel ? (v < 128 ? 0 : 255) : uint8_t(v));
        }
    }
    return page;
}

void writeJpeg(const std::string& path, const lt_io::GreyImage& page) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(page.width);
    info.image_height = JDIMENSION(page.height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int32_t y = 0; y < page.height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(page.pixels.data() + std::size_t(y) * page.width);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

template <class Write>
void withFile(const std::string& path, Write write) {
    std::FILE* file = std::fopen(path.c_str(), "w+b");  // libtiff reads back what it links
    write(file);
    std::fclose(file);
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

// A copy of the file cut to half its length: the decoders' truncation paths.
void truncatedCopy(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(path + ".cut", std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size() / 2));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus dir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const lt_io::GreyImage grey = pattern(7, 5, false);
    const lt_io::GreyImage bilevel = pattern(9, 3, true);
    const std::vector<std::string> files = {
        dir + "/png/grey.png",     dir + "/png/bilevel.png",  dir + "/tiff/grey.tif",
        dir + "/tiff/bilevel.tif", dir + "/tiff/pages.tif",   dir + "/netpbm/grey.pgm",
        dir + "/netpbm/bilevel.pbm", dir + "/jpeg/grey.jpg"};
    withFile(files[0], [&](std::FILE* f) { lt_io::encodePng(f, grey, false); });
    withFile(files[1], [&](std::FILE* f) { lt_io::encodePng(f, bilevel, true); });
    withFile(files[2], [&](std::FILE* f) { lt_io::encodeTiff(f, {grey}, false); });
    withFile(files[3], [&](std::FILE* f) { lt_io::encodeTiff(f, {bilevel}, true); });
    withFile(files[4], [&](std::FILE* f) { lt_io::encodeTiff(f, {grey, pattern(3, 4, false)}, false); });
    withFile(files[5], [&](std::FILE* f) { lt_io::encodeNetpbm(f, grey, false); });
    withFile(files[6], [&](std::FILE* f) { lt_io::encodeNetpbm(f, bilevel, true); });
    writeJpeg(files[7], pattern(8, 8, false));
    for (const std::string& file : files) {
        truncatedCopy(file);
    }
    // The text forms of Netpbm, which the tool reads but does not write.
    std::ofstream(dir + "/netpbm/ascii.pgm") << "P2\n# comment\n3 2\n255\n0 128 255\n1 2 3\n";
    std::ofstream(dir + "/netpbm/ascii.pbm") << "P1\n4 2\n0 1 0 1\n1 1 0 0\n";
    std::ofstream(dir + "/netpbm/colour.ppm") << "P3\n2 1\n255\n255 0 0 0 0 255\n";
    // Small files claiming huge pages, and damage libjpeg would paper over.
    writeBytes(dir + "/jpeg/cut-with-end-marker.jpg", lt_hostile::jpegCutWithEndMarker());
    writeBytes(dir + "/jpeg/huge-header-few-bytes.jpg", lt_hostile::jpegHugeHeaderFewBytes());
    writeBytes(dir + "/png/huge-rgba16.png", lt_hostile::pngHugeRgba16());
    writeBytes(dir + "/netpbm/huge-header.pgm", lt_hostile::pgmHugeHeader());
    writeBytes(dir + "/netpbm/plain-few-samples.pgm", lt_hostile::plainPgmFewSamples());
    // Many pages of Group 4: a page at a time is what keeps them cheap.
    withFile(dir + "/tiff/group4-pages.tif", [&](std::FILE* f) {
        const lt_io::GreyImage white{256, 256, std::vector<uint8_t>(256 * 256, 255)};
        lt_io::encodeTiff(f, std::vector<lt_io::GreyImage>(8, white), true);
    });
    return 0;
}
