// The fault switch: the chosen call fails once, on this thread only.
#include <gtest/gtest.h>

#include <thread>

#include "xfault.h"
#include "ximg.hpp"
#include "xsys.h"

namespace {

class FaultSwitch : public testing::Test {
protected:
    void TearDown() override { xfault_disarm(); }
};

TEST_F(FaultSwitch, FailsTheNthCallOfAnOperationOnce) {
    ximg::Image image = ximg::Image::bound(ximg_pixelU8, {0, 0, 2, 2});
    int32_t flag = 0;
    xfault_arm(xfault_opImageGetIsBound, 2, ximg_errNoMemory);
    EXPECT_EQ(ximg_imageConst_getIsBound(image.get(), &flag), 0);
    flag = 77;
    EXPECT_EQ(ximg_imageConst_getIsBound(image.get(), &flag), ximg_errNoMemory);
    EXPECT_EQ(flag, 77) << "a failed call leaves its out arguments";
    EXPECT_TRUE(xfault_fired());
    EXPECT_EQ(ximg_imageConst_getIsBound(image.get(), &flag), 0);
    EXPECT_EQ(xfault_calls(xfault_opImageGetIsBound), 3u);
}

TEST_F(FaultSwitch, AnyCountsEveryOperation) {
    ximg::Image image = ximg::Image::bound(ximg_pixelU8, {0, 0, 2, 2});
    xfault_arm(xfault_opAny, 3, ximg_errBadArgument);
    int32_t flag = 0;
    ximg_windowConst v{};
    EXPECT_EQ(ximg_imageConst_getIsBound(image.get(), &flag), 0);
    EXPECT_EQ(ximg_windowConst_init(&v, image.get()), 0);
    void* block = nullptr;
    EXPECT_EQ(xsys_memory_allocClear_internal(8, &block), ximg_errBadArgument);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(xfault_calls(xfault_opAny), 3u);
}

TEST_F(FaultSwitch, NotFiredWhenTheCallIsNeverReached) {
    xfault_arm(xfault_opMemoryAlloc, 1, ximg_errNoMemory);
    EXPECT_FALSE(xfault_fired());
    xfault_disarm();
    void* block = nullptr;
    EXPECT_EQ(xsys_memory_allocClear_internal(8, &block), 0);
    xsys_memory_free_internal(&block);
}

TEST_F(FaultSwitch, OtherThreadsAreNotAffected) {
    xfault_arm(xfault_opMemoryAlloc, 1, ximg_errNoMemory);
    int32_t otherStatus = -1;
    std::thread other([&] {
        void* block = nullptr;
        otherStatus = xsys_memory_allocClear_internal(8, &block);
        xsys_memory_free_internal(&block);
    });
    other.join();
    EXPECT_EQ(otherStatus, 0);
    void* block = nullptr;
    EXPECT_EQ(xsys_memory_allocClear_internal(8, &block), ximg_errNoMemory);
}

}  // namespace
