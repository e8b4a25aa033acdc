// localthresh eval and search run as a user would: hand-worked measures in
// the printed table, folders of pairs with their means, the figures on the
// shared page (the published one, and the tool's defaults), and the sorted
// parameter search.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "encode.hpp"
#include "run_tool.hpp"
#include "sample_page.hpp"
#include "shared_page.hpp"

using lt_io::GreyImage;
using lt_tool_test::runTool;
using lt_tool_test::ScratchFolder;
using lt_tool_test::ToolRun;

namespace {

// Rows of '#' (black) and '.' (white) as a 0 / 255 page.
GreyImage pageOf(const std::vector<std::string>& rows) {
    GreyImage page{int32_t(rows[0].size()), int32_t(rows.size()), {}};
    for (const std::string& row : rows)
        for (char c : row) page.pixels.push_back(c == '#' ? 0 : 255);
    return page;
}

const std::vector<std::string> truthRows = {"....", ".##.", ".##.", "...."};
// One pixel wrongly inked, one missed (worked out in measures_test.cpp):
// F 75, pseudo-F 85.7143, PSNR 10 log10 8 = 9.0309, DRD 0.518235, NRM 1/6.
const std::vector<std::string> resultRows = {"....", ".###", ".#..", "...."};

// The table's lines that end with the given name.
std::string rowOf(const std::string& table, const std::string& name) {
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0) return line;
    }
    return "";
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TEST(ToolEval, OnePageTable) {
    ScratchFolder folder;
    lt_io::writeImageFile(folder.path("r.pbm"), {pageOf(resultRows)}, true);
    lt_io::writeImageFile(folder.path("t.png"), {pageOf(truthRows)}, false);
    const ToolRun run = runTool(folder, {"eval", folder.path("r.pbm"), folder.path("t.png")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("F-measure  pseudo-F    PSNR dB       DRD       NRM  page"), std::string::npos)
        << run.output;
    EXPECT_EQ(rowOf(run.output, "r.pbm"), "  75.0000   85.7143     9.0309    0.5182    0.1667  " + folder.path("r.pbm"));
    EXPECT_EQ(run.errors, "");
}

TEST(ToolEval, FoldersOfPairsWithMeans) {
    ScratchFolder folder;
    const std::string results = folder.path("results"), truths = folder.path("truths");
    std::filesystem::create_directory(results);
    std::filesystem::create_directory(truths);
    lt_io::writeImageFile(results + "/a.png", {pageOf(truthRows)}, false);   // exact
    lt_io::writeImageFile(results + "/b.pgm", {pageOf(resultRows)}, false);  // the worked case
    lt_io::writeImageFile(truths + "/a_GT.pbm", {pageOf(truthRows)}, true);
    lt_io::writeImageFile(truths + "/b-GroundTruth.png", {pageOf(truthRows)}, false);
    ToolRun run = runTool(folder, {"eval", results, truths});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(rowOf(run.output, "a.png"), " 100.0000  100.0000        inf    0.0000    0.0000  " + results + "/a.png");
    EXPECT_EQ(rowOf(run.output, "b.pgm"), "  75.0000   85.7143     9.0309    0.5182    0.1667  " + results + "/b.pgm");
    // Means: F (100 + 75) / 2, pseudo-F (100 + 85.7143) / 2, DRD 0.518235 / 2, NRM 1/12.
    EXPECT_EQ(rowOf(run.output, "mean of 2 pages"), "  87.5000   92.8571        inf    0.2591    0.0833  mean of 2 pages");

    // A result without a truth is reported; the others are still measured.
    lt_io::writeImageFile(results + "/c.png", {pageOf(truthRows)}, false);
    run = runTool(folder, {"eval", results, truths});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("c.png: no ground truth of that name in " + truths), std::string::npos) << run.errors;
    EXPECT_NE(rowOf(run.output, "mean of 2 pages"), "");
}

TEST(ToolEval, Refusals) {
    ScratchFolder folder;
    lt_io::writeImageFile(folder.path("r.png"), {pageOf(resultRows)}, false);
    lt_io::writeImageFile(folder.path("wide.png"), {pageOf({"......", "......"})}, false);
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string words;
    } cases[] = {
        {{"eval", folder.path("r.png")}, 2, "eval: expected RESULT and TRUTH (two files or two folders), got 1 names"},
        {{"eval", folder.path("r.png"), folder.path(".")}, 2, "both be files or both be folders"},
        {{"eval", "--frobnicate", "a", "b"}, 2, "eval: unknown option --frobnicate"},
        {{"eval", folder.path("r.png"), folder.path("wide.png")}, 1,
         "r.png: the result is 4 x 4 but its truth " + folder.path("wide.png") + " is 6 x 2"},
        {{"eval", folder.path("r.png"), folder.path("none.png")}, 1, "none.png: cannot open"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(folder, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.words;
        EXPECT_NE(run.errors.find(c.words), std::string::npos) << run.errors;
    }
}

// The published figure through the tool: Sauvola, 27 x 27, k 0.10 on the
// shared page's grey gives F-measure 93.2038.
TEST(ToolEval, SharedPagePublishedFigure) {
    const lt_tool_test::TruthedPage page = lt_tool_test::sharedPage();
    ASSERT_FALSE(page.grey.empty());
    ScratchFolder folder;
    lt_io::writeImageFile(folder.path("grey.pgm"), {{page.width, page.height, page.grey}}, false);
    ToolRun run = runTool(folder, {folder.path("grey.pgm"), "--window", "27", "-k", "0.10", "-o",
                                   folder.path("out.png"), "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    run = runTool(folder, {"eval", folder.path("out.png"), lt_tool_test::sharedTruthPath()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(startsWith(rowOf(run.output, "out.png"), "  93.2038 ")) << run.output;
}

// What the defaults give with no options: the shared colour scan as the
// tool reads it (its own grey conversion) at F-measure 93.1198, and the
// sample page's drawn ink recovered without a single wrong pixel.
TEST(ToolEval, DefaultsOnTheSharedAndSamplePages) {
    ScratchFolder folder;
    ToolRun run = runTool(folder, {lt_tool_test::sharedScanPath(), "-o", folder.path("shared.png"), "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    run = runTool(folder, {"eval", folder.path("shared.png"), lt_tool_test::sharedTruthPath()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(startsWith(rowOf(run.output, "shared.png"), "  93.1198 ")) << run.output;

    constexpr int32_t w = 1200, h = 800;
    lt_io::writeImageFile(folder.path("sample.png"), {{w, h, lt_sample::makeSamplePage(w, h, 1)}}, false);
    GreyImage ink{w, h, lt_sample::makeSampleInk(w, h, 1)};
    for (uint8_t& v : ink.pixels) v = v ? 0 : 255;
    lt_io::writeImageFile(folder.path("sample-gt.pbm"), {ink}, true);
    run = runTool(folder, {folder.path("sample.png"), "-o", folder.path("sample-bw.png"), "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    run = runTool(folder, {"eval", folder.path("sample-bw.png"), folder.path("sample-gt.pbm")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(startsWith(rowOf(run.output, "sample-bw.png"), " 100.0000  100.0000        inf    0.0000    0.0000 "))
        << run.output;
}

TEST(ToolSearch, SortedTableOfEveryCombination) {
    const lt_tool_test::TruthedPage page = lt_tool_test::sharedPage();
    ASSERT_FALSE(page.grey.empty());
    ScratchFolder folder;
    lt_io::writeImageFile(folder.path("grey.pgm"), {{page.width, page.height, page.grey}}, false);
    const ToolRun run = runTool(folder, {"search", folder.path("grey.pgm"), lt_tool_test::sharedTruthPath(),
                                         "--method", "sauvola", "--window", "25,27", "-k", "0.08,0.10", "--method",
                                         "niblack", "--window", "35", "-k", "-0.2", "--min-offset", "0,15", "-j", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::istringstream lines(run.output);
    std::string line;
    std::getline(lines, line);
    EXPECT_TRUE(startsWith(line, "rank  method   window         k  min-offset  F-measure")) << line;
    std::vector<std::string> rows;
    std::vector<double> f;
    while (std::getline(lines, line)) {
        rows.push_back(line);
        std::istringstream fields(line);
        std::string rank, method, window, k, minOffset;
        double value = 0;
        fields >> rank >> method >> window >> k >> minOffset >> value;
        f.push_back(value);
    }
    ASSERT_EQ(rows.size(), 6u) << run.output;
    for (std::size_t i = 1; i < f.size(); ++i) EXPECT_GE(f[i - 1], f[i]) << "sorted by F-measure";
    EXPECT_TRUE(startsWith(rows[0], "   1  sauvola  25x25       0.08           -    93.2301 ")) << rows[0];
    bool published = false, niblack = false;
    for (const std::string& r : rows) {
        published = published || r.find("sauvola  27x27        0.1           -    93.2038") != std::string::npos;
        niblack = niblack || r.find("niblack  35x35       -0.2          15    92.9978") != std::string::npos;
    }
    EXPECT_TRUE(published) << run.output;
    EXPECT_TRUE(niblack) << run.output;
    EXPECT_NE(run.errors.find("best of 6 settings: --method sauvola --window 25 -k 0.08 (F-measure 93.2301)"),
              std::string::npos)
        << run.errors;
}

TEST(ToolSearch, BadListsBeforeAnyFileIsRead) {
    ScratchFolder folder;
    const struct {
        std::vector<std::string> options;
        const char* words;
    } cases[] = {
        {{"--window", "27,31x"}, "--window: expected N or WxH with odd N, W, H, got '31x'"},
        {{"--window", "27,"}, "--window: expected a comma-separated list, got '27,'"},
        {{"--window", "26"}, "--window: the window width must be odd, not 26"},
        {{"-k", "0.1,x"}, "-k: expected a number, got 'x'"},
        {{"--method", "otsu"}, "--method: expected niblack or sauvola, got 'otsu'"},
        {{"--min-offset", "-1"}, "--min-offset: expected a whole number from 0 to"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"search", folder.path("missing.png"), folder.path("missing-gt.png")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(folder, args);
        EXPECT_EQ(run.exitCode, 2) << c.words;
        EXPECT_NE(run.errors.find(c.words), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("missing"), std::string::npos) << "a file was read first";
    }
}
