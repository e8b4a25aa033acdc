// Scratch memory and the clean-up record protocol.
#include <gtest/gtest.h>

#include <vector>

#include "xfault.h"
#include "xsys.h"

namespace {

TEST(Memory, BlocksAreZeroFilledAndCounted) {
    const int64_t before = xsys_memory_liveBlocks();
    void* block = nullptr;
    ASSERT_EQ(xsys_memory_allocClear_internal(4096, &block), 0);
    ASSERT_NE(block, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(bytes[i], 0);
    EXPECT_EQ(xsys_memory_liveBlocks(), before + 1);
    EXPECT_EQ(xsys_memory_free_internal(&block), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(xsys_memory_liveBlocks(), before);
    EXPECT_EQ(xsys_memory_free_internal(&block), 0);  // a null variable is fine
    EXPECT_EQ(xsys_memory_liveBlocks(), before);
}

TEST(Memory, ZeroBytesStillGivesABlock) {
    void* block = nullptr;
    ASSERT_EQ(xsys_memory_allocClear_internal(0, &block), 0);
    EXPECT_NE(block, nullptr);
    xsys_memory_free_internal(&block);
}

TEST(Memory, RefusesCountsThatCannotBeAddressed) {
    void* block = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(xsys_memory_allocClear_internal(UINT64_MAX, &block), ximg_errTooLarge);
    EXPECT_EQ(block, reinterpret_cast<void*>(0x1));
}

// Release functions that log their order, and one that fails.
std::vector<int>* releaseLog = nullptr;
int32_t logRelease(void** p) {
    releaseLog->push_back(*static_cast<int*>(*p));
    return 0;
}
int32_t failRelease(void**) { return ximg_errNoMemory; }

TEST(Cleanup, RunsRecordsLastFirstAndEmptiesTheList) {
    std::vector<int> log;
    releaseLog = &log;
    int values[3] = {0, 1, 2};
    void* pointers[3] = {&values[0], &values[1], &values[2]};
    xsys_cleanupRecord records[3];
    for (uint32_t i = 0; i < 3; ++i) records[i] = {i, xsys_cleanupKindMemory, &pointers[i], logRelease};
    uint32_t count = 3;
    int32_t status = 0;
    EXPECT_EQ(xsys_cleanupExecute_(records, &count, &status, xsys_cleanupAll), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(log, (std::vector<int>{2, 1, 0}));
}

TEST(Cleanup, KeepsTheCallersFailureAndReportsItsOwnOtherwise) {
    void* p = nullptr;
    xsys_cleanupRecord record{0, xsys_cleanupKindMemory, &p, failRelease};
    uint32_t count = 1;
    int32_t status = ximg_errRectOutside;
    EXPECT_EQ(xsys_cleanupExecute_(&record, &count, &status, xsys_cleanupAll), ximg_errRectOutside);

    record = {0, xsys_cleanupKindMemory, &p, failRelease};
    count = 1;
    status = 0;
    EXPECT_EQ(xsys_cleanupExecute_(&record, &count, &status, xsys_cleanupAll), ximg_errNoMemory);
    EXPECT_EQ(status, ximg_errNoMemory);
}

TEST(Cleanup, KindMaskSelectsRecords) {
    std::vector<int> log;
    releaseLog = &log;
    int values[2] = {7, 8};
    void* pointers[2] = {&values[0], &values[1]};
    xsys_cleanupRecord records[2] = {{0, 0x02, &pointers[0], logRelease},
                                     {1, xsys_cleanupKindMemory, &pointers[1], logRelease}};
    uint32_t count = 2;
    int32_t status = 0;
    xsys_cleanupExecute_(records, &count, &status, 0x30);
    EXPECT_EQ(log, (std::vector<int>{8}));
    EXPECT_EQ(count, 1u);
    xsys_cleanupExecute_(records, &count, &status, xsys_cleanupAll);
    EXPECT_EQ(log, (std::vector<int>{8, 7}));
    EXPECT_EQ(count, 0u);
}

TEST(Cleanup, RegisteredBlocksAreAllReleased) {
    const int64_t before = xsys_memory_liveBlocks();
    void* blocks[4] = {};
    xsys_cleanupRecord records[4];
    uint32_t count = 0;
    int32_t status = 0;
    for (void*& b : blocks) {
        ASSERT_EQ(xsys_memory_allocClear_internal(64, &b), 0);
        xsys_cleanup_registerMemory(records, &count, &b);
    }
    EXPECT_EQ(records[3].sequence, 3u);
    EXPECT_EQ(records[3].kind, 0x31u);
    EXPECT_EQ(xsys_memory_liveBlocks(), before + 4);
    xsys_cleanupExecute_(records, &count, &status, xsys_cleanupAll);
    EXPECT_EQ(xsys_memory_liveBlocks(), before);
    for (void* b : blocks) EXPECT_EQ(b, nullptr);
}

}  // namespace
