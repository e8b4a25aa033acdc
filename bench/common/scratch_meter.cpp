#include "scratch_meter.hpp"

#include <array>
#include <cassert>
#include <cstddef>

extern "C" {
void* __real_calloc(std::size_t count, std::size_t size);
void __real_free(void* block);
void* __wrap_calloc(std::size_t count, std::size_t size);
void __wrap_free(void* block);
}

namespace {

// The blocks obtained while the meter runs. The library's calls take a
// handful; a call that takes more than the table holds is reported as an
// overflow rather than measured wrong.
struct Tally {
    bool running = false;
    bool overflow = false;
    std::array<void*, 64> blocks{};
    std::array<std::size_t, 64> sizes{};
    int32_t count = 0;
    int64_t live = 0;
    int64_t peak = 0;
};

Tally tally;

}  // namespace

void* __wrap_calloc(std::size_t count, std::size_t size) {
    void* block = __real_calloc(count, size);
    if (tally.running && block != nullptr) {
        if (tally.count == int32_t(tally.blocks.size())) {
            tally.overflow = true;
        } else {
            tally.blocks[tally.count] = block;
            tally.sizes[tally.count] = count * size;
            ++tally.count;
            tally.live += int64_t(count * size);
            tally.peak = tally.live > tally.peak ? tally.live : tally.peak;
        }
    }
    return block;
}

void __wrap_free(void* block) {
    if (tally.running && block != nullptr) {
        for (int32_t i = 0; i < tally.count; ++i) {
            if (tally.blocks[i] == block) {
                tally.live -= int64_t(tally.sizes[i]);
                tally.blocks[i] = nullptr;
                break;
            }
        }
    }
    __real_free(block);
}

namespace lt_bench {

ScratchMeter::ScratchMeter() {
    assert(!tally.running);
    tally = Tally{};
    tally.running = true;
}

ScratchMeter::~ScratchMeter() { tally.running = false; }

ScratchUse ScratchMeter::use() const {
    assert(!tally.overflow);
    return ScratchUse{tally.peak, tally.count, tally.live};
}

}  // namespace lt_bench
