/*
 * xsys.h - system services: zero-filled scratch memory and clean-up records.
 *
 * Scratch memory is released through clean-up records rather than by hand,
 * so that a function with several blocks releases exactly those it obtained
 * on every path with one call:
 *
 *     xsys_cleanupRecord records[2];
 *     uint32_t count = 0;
 *     void* a = NULL;
 *     int32_t status = xsys_memory_allocClear_internal(bytes, &a);
 *     if (status >= 0) { xsys_cleanup_registerMemory(records, &count, &a); ...
 *     ...
 *     xsys_cleanupExecute_(records, &count, &status, xsys_cleanupAll);
 *     return status;
 *
 * Every call returns an int32_t status: 0 success, negative failure (the
 * ximg_err* codes of ximg.h). Calls keep no shared state apart from a global
 * atomic count of live blocks, so they may run on any threads at once.
 */
#ifndef XSYS_H
#define XSYS_H

#include <stdint.h>

#include "ximg.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Allocates byteCount zero-filled bytes (at least one byte is allocated for
 * a count of 0, so the pointer is never null on success) aligned for any
 * scalar type, and stores the block in *out. Returns 0, ximg_errTooLarge
 * when the count cannot be addressed, ximg_errNoMemory, ximg_errNullArgument.
 * On failure *out is untouched.
 */
XIMG_API int32_t xsys_memory_allocClear_internal(uint64_t byteCount, void** out);

/*
 * Releases the block *pointerVariable (null is allowed) and sets the
 * variable to null. This is the release function of a memory clean-up
 * record. Returns 0.
 */
XIMG_API int32_t xsys_memory_free_internal(void** pointerVariable);

/* Number of blocks from xsys_memory_allocClear_internal not yet released. */
XIMG_API int64_t xsys_memory_liveBlocks(void);

/* The kind of a clean-up record that releases a memory block. */
#define xsys_cleanupKindMemory 0x31u
/* The kind mask that runs every record. */
#define xsys_cleanupAll 0xFFFFFFFFu

typedef int32_t (*xsys_releaseFunction)(void** pointerVariable);

/*
 * One clean-up action: release(pointer) runs at clean-up time. sequence is
 * the record's position among those registered (0, 1, 2 ...); kind tells
 * what it releases. The record points to the caller's pointer variable, not
 * to the block, so the variable is nulled when the block goes.
 */
typedef struct xsys_cleanupRecord {
    uint32_t sequence;
    uint32_t kind;
    void** pointer;
    xsys_releaseFunction release;
} xsys_cleanupRecord;

/*
 * Runs the records records[0 .. *count - 1] whose kind shares a bit with
 * kindMask, last registered first, and removes them: *count is lowered past
 * every record run from the end of the array (records that do not match the
 * mask stop the removal but are kept). When a release function fails and
 * *status is not negative, *status takes that failure; otherwise *status is
 * left as it was, so the caller returns the first failure of its own work.
 * Returns the status variable's final value.
 */
XIMG_API int32_t xsys_cleanupExecute_(xsys_cleanupRecord* records, uint32_t* count, int32_t* status,
                                      uint32_t kindMask);

/*
 * Fills records[*count] as a memory record for *pointerVariable with the
 * next sequence number, and increments *count. The caller guarantees the
 * array has room.
 */
static inline void xsys_cleanup_registerMemory(xsys_cleanupRecord* records, uint32_t* count,
                                               void** pointerVariable) {
    xsys_cleanupRecord* record = &records[*count];
    record->sequence = *count;
    record->kind = xsys_cleanupKindMemory;
    record->pointer = pointerVariable;
    record->release = xsys_memory_free_internal;
    *count += 1;
}

#ifdef __cplusplus
}
#endif

#endif /* XSYS_H */
