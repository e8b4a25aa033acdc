// The binarization measures on small pages whose values are worked out by
// hand in the comments, and the skeleton that the pseudo-F-measure uses.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "localthresh.h"
#include "measures.hpp"
#include "shared_page.hpp"
#include "ximg.hpp"

using lt_eval::InkMap;

namespace {

// Rows of '#' (ink) and '.' (paper).
InkMap inkOf(const std::vector<std::string>& rows) {
    InkMap map{int32_t(rows.at(0).size()), int32_t(rows.size()), {}};
    for (const std::string& row : rows) {
        EXPECT_EQ(row.size(), rows[0].size());
        for (char c : row) map.ink.push_back(c == '#');
    }
    return map;
}

// The normalised DRD weight of a neighbour at offset (dx, dy): 1 / distance
// over the sum of 1 / distance on the 5 x 5 block, 4 (1) + 4 (1/sqrt 2) +
// 4 (1/2) + 8 (1/sqrt 5) + 4 (1/sqrt 8) = 13.82035.
double weight(int dx, int dy) {
    const double sum = 4 + 4 / std::sqrt(2.0) + 4 / 2.0 + 8 / std::sqrt(5.0) + 4 / std::sqrt(8.0);
    return 1 / std::sqrt(double(dx * dx + dy * dy)) / sum;
}

const std::vector<std::string> square = {"....", ".##.", ".##.", "...."};

}  // namespace

TEST(Measures, HandWorkedPages) {
    const struct {
        const char* what;
        std::vector<std::string> result;
        double fMeasure, pseudoFMeasure, psnr, drd, nrm;
    } cases[] = {
        // TP 3, FP 1 at (3,1), FN 1 at (2,2), TN 11: R = P = 3/4, F = 75.
        // Skeleton of the square: its bottom-left pixel (1,2), found: pseudo-R
        // 1, pseudo-F = 2 * 1 * 0.75 / 1.75. MSE 2/16: PSNR 10 log10 8.
        // NRM (1/4 + 1/12) / 2. DRD: (3,1) is ink over truth paper at offsets
        // (-2,-1) (-1,-1) (0,-1) (0,1) (-2,2) (-1,2) (0,2); (2,2) is paper over
        // truth ink at (-1,-1) (0,-1) (-1,0); one mixed 8 x 8 block.
        {"one pixel each way",
         {"....", ".###", ".#..", "...."},
         75.0,
         100 * 2 * 0.75 / 1.75,
         10 * std::log10(8.0),
         2 * weight(2, 1) + weight(1, 1) + 2 * weight(0, 1) + weight(2, 2) + weight(0, 2) +  // (3,1)
             weight(1, 1) + 2 * weight(0, 1),                                              // (2,2)
         (1.0 / 4 + 1.0 / 12) / 2},
        {"exact", square, 100, 100, INFINITY, 0, 0},
        // TP 0, FN 4: nothing found, F 0 whatever the precision; NRM (1 + 0) / 2.
        // Each missed pixel sees 3 truth ink neighbours at 1, 1 and sqrt 2.
        {"no ink", {"....", "....", "....", "...."}, 0, 0, 10 * std::log10(4.0),
         4 * (2 * weight(0, 1) + weight(1, 1)), 0.5},
    };
    const InkMap truth = inkOf(square);
    for (const auto& c : cases) {
        const lt_eval::Measures m = lt_eval::measure(inkOf(c.result), truth);
        EXPECT_NEAR(m.fMeasure, c.fMeasure, 1e-9) << c.what;
        EXPECT_NEAR(m.pseudoFMeasure, c.pseudoFMeasure, 1e-9) << c.what;
        if (std::isinf(c.psnr)) EXPECT_EQ(m.psnr, c.psnr) << c.what;
        else EXPECT_NEAR(m.psnr, c.psnr, 1e-9) << c.what;
        EXPECT_NEAR(m.drd, c.drd, 1e-12) << c.what;
        EXPECT_NEAR(m.nrm, c.nrm, 1e-12) << c.what;
    }
    EXPECT_NEAR(lt_eval::measure(inkOf(square), truth).drd, 0, 0);
    // The one-pixel case in figures: 0.518235 (7.162194 / 13.820349).
    EXPECT_NEAR(lt_eval::measure(inkOf(cases[0].result), truth).drd, 0.518235, 1e-6);
}

// DRD counts only the mixed 8 x 8 blocks of the truth, the cut ones at the
// right and bottom edges included, and drops neighbours outside the page.
TEST(Measures, DistortionBlocksAndPageEdges) {
    std::vector<std::string> truthRows(10, std::string(10, '.'));
    truthRows[9][9] = '#';  // only the cut 2 x 2 block at the bottom right is mixed
    std::vector<std::string> resultRows = truthRows;
    resultRows[0][0] = '#';  // a corner pixel: 8 of its 24 neighbours are on the page
    const double corner = 2 * weight(1, 0) + weight(1, 1) + 2 * weight(2, 0) + 2 * weight(2, 1) + weight(2, 2);
    EXPECT_NEAR(lt_eval::distanceReciprocalDistortion(inkOf(resultRows), inkOf(truthRows)), corner, 1e-12);
    EXPECT_NEAR(corner, 0.358536, 1e-6);

    // Two mixed blocks halve it.
    truthRows[0][7] = '#';
    resultRows[0][7] = '#';
    EXPECT_NEAR(lt_eval::distanceReciprocalDistortion(inkOf(resultRows), inkOf(truthRows)),
                (corner) / 2, 1e-12);
    // No mixed block: undefined.
    const InkMap blank = inkOf(std::vector<std::string>(9, std::string(9, '.')));
    EXPECT_TRUE(std::isnan(lt_eval::distanceReciprocalDistortion(blank, blank)));
}

TEST(Measures, GuoHallSkeleton) {
    const struct {
        const char* what;
        std::vector<std::string> ink, skeleton;
    } cases[] = {
        // Worked through in full: in the first subiteration the top-left,
        // top-right and bottom-right pixels pass every test; the bottom-left
        // one fails the side test (east neighbour ink and north ink).
        {"2 x 2 square keeps a pixel", square, {"....", "....", ".#..", "...."}},
        // End points have one neighbour (N = 1), inner points two runs (C = 2).
        {"a thin line stays", {"......", ".####.", "......"}, {"......", ".####.", "......"}},
        {"a diagonal stays", {"#...", ".#..", "..#.", "...#"}, {"#...", ".#..", "..#.", "...#"}},
        {"a lone pixel stays", {"...", ".#.", "..."}, {"...", ".#.", "..."}},
        {"paper stays paper", {"...", "..."}, {"...", "..."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lt_eval::guoHallSkeleton(inkOf(c.ink)).ink, inkOf(c.skeleton).ink) << c.what;
    }
}

// A thick stroke thins to a one-pixel path inside it that still joins its
// ends: no 2 x 2 block of ink is left, and the skeleton is one 8-connected piece.
TEST(Measures, ThickStrokeThinsToOneConnectedLine) {
    const InkMap bar = inkOf({"..........", ".########.", ".########.", ".########.", ".########.", ".........."});
    const InkMap ring = inkOf({".......", ".#####.", ".#####.", ".##.##.", ".#####.", ".#####.", "......."});
    for (const InkMap& shape : {bar, ring}) {
        const InkMap s = lt_eval::guoHallSkeleton(shape);
        std::size_t count = 0;
        for (std::size_t i = 0; i < s.ink.size(); ++i) {
            EXPECT_LE(s.ink[i], shape.ink[i]) << "outside the shape at " << i;
            count += s.ink[i];
        }
        ASSERT_GT(count, 1u);
        for (int32_t y = 0; y + 1 < s.height; ++y)
            for (int32_t x = 0; x + 1 < s.width; ++x)
                EXPECT_FALSE(s.at(x, y) && s.at(x + 1, y) && s.at(x, y + 1) && s.at(x + 1, y + 1)) << x << "," << y;
        // Flood from one skeleton pixel over 8-neighbours reaches them all.
        std::vector<uint8_t> seen(s.ink.size());
        std::vector<std::pair<int32_t, int32_t>> todo;
        for (std::size_t i = 0; i < s.ink.size() && todo.empty(); ++i)
            if (s.ink[i]) todo.push_back({int32_t(i % std::size_t(s.width)), int32_t(i / std::size_t(s.width))});
        std::size_t reached = 0;
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            if (x < 0 || y < 0 || x >= s.width || y >= s.height || !s.at(x, y)) continue;
            const std::size_t i = std::size_t(y) * std::size_t(s.width) + std::size_t(x);
            if (seen[i]) continue;
            seen[i] = 1;
            ++reached;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) todo.push_back({x + dx, y + dy});
        }
        EXPECT_EQ(reached, count);
    }
}

// The published F-measure of Sauvola with a 27 x 27 window and k 0.10 on the
// shared page: 93.2038 for the exact thresholds (another implementation's
// output, one pixel away, gives 93.2047).
TEST(Measures, SharedPageSauvolaFigure) {
    const lt_tool_test::TruthedPage page = lt_tool_test::sharedPage();
    ASSERT_FALSE(page.grey.empty());
    ximg::Image source = ximg::Image::bound(ximg_pixelU8, ximg_rect{0, 0, page.width, page.height});
    for (int32_t y = 0; y < page.height; ++y)
        for (int32_t x = 0; x < page.width; ++x)
            ximg::at<uint8_t>(source.view(), x, y) = page.grey[std::size_t(y) * std::size_t(page.width) + std::size_t(x)];
    localThreshParams params;
    ASSERT_EQ(xip_localThreshParams_initValue(&params, xip_localThreshModeSauvola, {27, 27}, 0.10, 0, 0, 255, 0), 0);
    ximg::Image destination = ximg::Image::unbound(ximg_pixelU8);
    ASSERT_EQ(xip_localThresh_binarizeImage8(source.get(), nullptr, &params, destination.get()), 0);
    InkMap result{page.width, page.height, {}};
    for (int32_t y = 0; y < page.height; ++y)
        for (int32_t x = 0; x < page.width; ++x) result.ink.push_back(ximg::at<uint8_t>(destination.constView(), x, y) == 0);
    const lt_eval::Measures m = lt_eval::measure(result, page.truth);
    EXPECT_NEAR(m.fMeasure, 93.2038, 0.00005);
}
