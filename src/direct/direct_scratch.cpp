#include "direct/direct_scratch.hpp"

#include <cassert>

int32_t localThresh_allocateScratch(localThreshScratch* scratch, std::span<const uint64_t> byteCounts) {
    assert(scratch->count == 0 && byteCounts.size() <= localThreshMaxScratchBlocks);
    int32_t status = 0;
    for (std::size_t i = 0; i < byteCounts.size(); ++i) {
        status = xsys_memory_allocClear_internal(byteCounts[i], &scratch->blocks[i]);
        if (status < 0) {
            return status;
        }
        xsys_cleanup_registerMemory(scratch->records, &scratch->count, &scratch->blocks[i]);
    }
    return status;
}

int32_t localThresh_releaseScratch(localThreshScratch* scratch, int32_t* status) {
    return xsys_cleanupExecute_(scratch->records, &scratch->count, status, xsys_cleanupAll);
}
