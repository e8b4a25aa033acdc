// The progress line: never wider than the terminal allows, time left from
// pixels rather than files, failed files neither shortening nor lengthening it.
#include <gtest/gtest.h>

#include "progress_line.hpp"

using lt_cli::ProgressCounts;

TEST(ProgressLine, FitsEveryWidth) {
    const ProgressCounts counts{12, 100, 30, 5000000, 40000000};
    for (int columns = 0; columns <= 200; ++columns) {
        const std::string line = lt_cli::progressLine(counts, 7.0, columns);
        EXPECT_LE(int(line.size()), std::max(columns - 1, 0)) << columns;
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    // 79 characters: a bar of 39 (an eighth of the pixels done: 4 marks), the text of 37.
    EXPECT_EQ(lt_cli::progressLine(counts, 7.0, 80),
              "[####...................................] 12/100 files  4.3 pages/s  00:49 left");
    EXPECT_EQ(lt_cli::progressLine(counts, 7.0, 200).size(), 43u + 37u) << "the bar stops at 40: [, 40, ] and a space";
    // Narrower: the rate goes before the bar would drop below 10, then the bar.
    EXPECT_EQ(lt_cli::progressLine(counts, 7.0, 50), "[##....................] 12/100 files  00:49 left");
    EXPECT_EQ(lt_cli::progressLine(counts, 7.0, 40), "[#...........] 12/100 files  00:49 left");
    EXPECT_EQ(lt_cli::progressLine(counts, 7.0, 30), "12/100 files  00:49 left");
    EXPECT_EQ(lt_cli::progressLine(counts, 7.0, 11), "12/100 fil");
}

TEST(ProgressLine, TimeLeftCountsPixels) {
    // 5 M of 40 M pixels in 7 s: 35 M more take 49 s, whatever the file count.
    EXPECT_DOUBLE_EQ(lt_cli::secondsLeft({12, 100, 30, 5000000, 40000000}, 7.0), 49.0);
    EXPECT_DOUBLE_EQ(lt_cli::secondsLeft({90, 100, 30, 5000000, 40000000}, 7.0), 49.0);
    // Thirty files that failed at once: more files done, no pixel done, the
    // same estimate (their estimated pixels left the total).
    EXPECT_DOUBLE_EQ(lt_cli::secondsLeft({42, 100, 30, 5000000, 40000000}, 7.0), 49.0);
    EXPECT_LT(lt_cli::secondsLeft({30, 100, 0, 0, 40000000}, 7.0), 0) << "nothing to judge by yet";
    EXPECT_EQ(lt_cli::secondsLeft({100, 100, 30, 40000000, 40000000}, 7.0), 0);
    EXPECT_EQ(lt_cli::progressLine({3, 100, 0, 0, 40000000}, 1.0, 40), "[.............] 3/100 files  --:-- left");
    EXPECT_EQ(lt_cli::progressLine({1, 9, 2, 1, 100000}, 1.0, 80).substr(0, 2), "[.");
    EXPECT_NE(lt_cli::progressLine({1, 9, 2, 1, 100000}, 1.0, 80).find("27:46:39 left"), std::string::npos);
}
