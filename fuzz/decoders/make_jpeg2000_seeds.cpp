// Writes the JPEG 2000 fuzzer's seed corpus: small lossless files of each
// layout (grey, RGB, 16-bit, tiled, a raw codestream, a resolution box) and
// a truncated copy of each. Usage: fuzz_make_jpeg2000_seeds <corpus dir>;
// the directory jpeg2000/ must exist.
#include <cstdio>
#include <string>

#include "image_files.hpp"
#include "jpeg2000_files.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_jpeg2000_seeds <corpus dir>\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/jpeg2000/";
    const struct {
        const char* name;
        lt_tool_test::Jpeg2000Layout layout;
    } seeds[] = {
        {"grey.jp2", {7, 5, 1, 8, true, 0}},   {"rgb.j2k", {6, 4, 3, 8, false, 0}},
        {"wide.jp2", {5, 3, 1, 16, true, 0}},  {"tiled.jp2", {20, 12, 1, 8, true, 8}},
        {"rgba.jp2", {4, 4, 4, 8, true, 0}},
    };
    for (const auto& seed : seeds) {
        std::vector<uint16_t> samples;
        const int count = seed.layout.width * seed.layout.height * seed.layout.channels;
        for (int i = 0; i < count; ++i) samples.push_back(uint16_t((i * 37) % (1 << seed.layout.bits)));
        const std::string path = dir + seed.name;
        lt_tool_test::writeJpeg2000(path, seed.layout, samples);
        std::vector<uint8_t> bytes = lt_tool_test::readBytes(path);
        if (seed.layout.boxed && seed.layout.tile == 0 && seed.layout.channels == 1 && seed.layout.bits == 8) {
            bytes = lt_tool_test::withResolutionBox(bytes, {{"resc", 30000, 254, 2}, {"resd", 7200, 254, 3}});
            lt_tool_test::writeBytes(path, bytes);
        }
        bytes.resize(bytes.size() / 2);
        lt_tool_test::writeBytes(path + ".cut", bytes);
    }
    return 0;
}
