// The memory bound's reservations: taken without waiting only when free.
#include <gtest/gtest.h>

#include <stdexcept>

#include "memory_budget.hpp"

using lt_cli::MemoryBudget;

TEST(MemoryBudget, TryChangeTakesOnlyWhatIsFreeAndNeverWaits) {
    MemoryBudget budget(100);
    MemoryBudget::Reservation a(budget), b(budget);
    EXPECT_TRUE(a.tryChange(60));
    EXPECT_FALSE(b.tryChange(50)) << "only 40 are free";
    EXPECT_TRUE(b.tryChange(40));
    EXPECT_TRUE(a.tryChange(60)) << "what a holds is given up first";
    EXPECT_FALSE(a.tryChange(61));
    // A failed try holds nothing: all but b's 40 are free again.
    EXPECT_TRUE(a.tryChange(60));
    a.change(0);
    b.change(0);
    EXPECT_TRUE(b.tryChange(100));
    EXPECT_THROW(a.tryChange(101), std::runtime_error);
}
