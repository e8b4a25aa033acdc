#include "bench_page.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "sample_page.hpp"

namespace lt_bench {

namespace {

// Excluded: a margin of 1/32 of each side, and the block from 5/8 to 7/8 of
// the width and 1/8 to 3/8 of the height. About a sixth of the page.
std::vector<uint8_t> makePageMask(int32_t width, int32_t height) {
    std::vector<uint8_t> mask(std::size_t(width) * height, 255);
    const int32_t marginX = width / 32, marginY = height / 32;
    for (int32_t y = 0; y < height; ++y) {
        const bool inBlockRows = y >= height / 8 && y < height * 3 / 8;
        for (int32_t x = 0; x < width; ++x) {
            const bool inMargin = x < marginX || x >= width - marginX || y < marginY ||
                                  y >= height - marginY;
            const bool inBlock = inBlockRows && x >= width * 5 / 8 && x < width * 7 / 8;
            if (inMargin || inBlock) {
                mask[std::size_t(y) * width + x] = 0;
            }
        }
    }
    return mask;
}

}  // namespace

BenchPage makeBenchPage(int32_t width, int32_t height) {
    BenchPage page;
    page.width = width;
    page.height = height;
    page.source = lt_sample::makeSamplePage(width, height, benchPageSeed);
    page.mask = makePageMask(width, height);
    return page;
}

const BenchPage& benchPage(int32_t side) {
    static std::mutex guard;
    static std::map<int32_t, std::unique_ptr<BenchPage>> pages;
    const std::lock_guard lock(guard);
    auto& slot = pages[side];
    if (!slot) {
        slot = std::make_unique<BenchPage>(makeBenchPage(side, side));
    }
    return *slot;
}

}  // namespace lt_bench
