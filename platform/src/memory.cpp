// Zero-filled scratch memory and the clean-up record protocol.
#include <atomic>
#include <cstdlib>

#include "fault_internal.hpp"
#include "xsys.h"

namespace {

std::atomic<int64_t> liveBlocks{0};

}  // namespace

extern "C" {

int32_t xsys_memory_allocClear_internal(uint64_t byteCount, void** out) {
    XPLATFORM_FAULT_POINT(xfault_opMemoryAlloc);
    if (out == nullptr) {
        return ximg_errNullArgument;
    }
    if (byteCount > uint64_t(PTRDIFF_MAX)) {
        return ximg_errTooLarge;
    }
    void* block = std::calloc(byteCount == 0 ? 1 : static_cast<size_t>(byteCount), 1);
    if (block == nullptr) {
        return ximg_errNoMemory;
    }
    liveBlocks.fetch_add(1, std::memory_order_relaxed);
    *out = block;
    return ximg_ok;
}

int32_t xsys_memory_free_internal(void** pointerVariable) {
    XPLATFORM_FAULT_POINT(xfault_opMemoryFree);
    if (pointerVariable == nullptr) {
        return ximg_errNullArgument;
    }
    if (*pointerVariable != nullptr) {
        std::free(*pointerVariable);
        liveBlocks.fetch_sub(1, std::memory_order_relaxed);
        *pointerVariable = nullptr;
    }
    return ximg_ok;
}

int64_t xsys_memory_liveBlocks(void) { return liveBlocks.load(std::memory_order_relaxed); }

int32_t xsys_cleanupExecute_(xsys_cleanupRecord* records, uint32_t* count, int32_t* status,
                             uint32_t kindMask) {
    if (count == nullptr || status == nullptr || (records == nullptr && *count != 0)) {
        return ximg_errNullArgument;
    }
    bool removing = true;
    for (uint32_t i = *count; i-- > 0;) {
        xsys_cleanupRecord& record = records[i];
        if ((record.kind & kindMask) == 0) {
            removing = false;
            continue;
        }
        const int32_t released = record.release != nullptr ? record.release(record.pointer) : 0;
        if (released < 0 && *status >= 0) {
            *status = released;
        }
        record.release = nullptr;  // never run twice, even when kept in the array
        if (removing) {
            *count = i;
        }
    }
    return *status;
}

}  // extern "C"
