// localthresh-sample: writes the deterministic sample page to an image file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "encode.hpp"
#include "sample_page.hpp"

namespace {

const char* const usage =
    "usage: localthresh-sample [--width W] [--height H] [--seed S] OUTPUT\n"
    "Writes a synthetic page (dark text-like strokes, uneven lighting, noise) as\n"
    "8-bit grey to OUTPUT (.png, .tif, .pgm). Defaults: 2400 x 1600, seed 1.\n"
    "The same options always give the same pixels.\n";

bool parseNumber(const char* text, long long lo, long long hi, long long* out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) {
        return false;
    }
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long long width = lt_sample::defaultSampleWidth, height = lt_sample::defaultSampleHeight, seed = 1;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long long* target = arg == "--width" ? &width : arg == "--height" ? &height : arg == "--seed" ? &seed : nullptr;
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (target) {
            if (i + 1 >= argc || !parseNumber(argv[++i], target == &seed ? 0 : 16, target == &seed ? 1LL << 62 : 30000, target)) {
                std::fprintf(stderr, "localthresh-sample: %s needs a number (sizes 16 to 30000)\n", arg.c_str());
                return 2;
            }
        } else if (output.empty() && arg[0] != '-') {
            output = arg;
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (output.empty() || !lt_io::outputFormatOf(output)) {
        std::fputs(usage, stderr);
        return 2;
    }
    lt_io::GreyImage page{int32_t(width), int32_t(height),
                          lt_sample::makeSamplePage(int32_t(width), int32_t(height), uint64_t(seed))};
    try {
        lt_io::writeImageFile(output, {page}, false);
    } catch (const lt_io::ImageError& e) {
        std::fprintf(stderr, "localthresh-sample: %s: %s\n", output.c_str(), e.what());
        return 1;
    }
    std::printf("%s\n", output.c_str());
    return 0;
}
