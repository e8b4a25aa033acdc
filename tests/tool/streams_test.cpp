// Standard input and output: "-" reads one image whatever its format,
// "-o -" writes the chosen format and nothing else to standard output, every
// message goes to standard error, and misuses are bad command lines.
#include <gtest/gtest.h>

#include "decode.hpp"
#include "encode.hpp"
#include "image_files.hpp"
#include "localthresh.h"
#include "run_tool.hpp"
#include "test_images.hpp"
#include "ximg.hpp"

using lt_io::GreyImage;
using lt_tool_test::runTool;
using lt_tool_test::samplePage;
using lt_tool_test::ScratchFolder;
using lt_tool_test::ToolRun;

namespace {

// What the tool gives with its defaults, through the library's direct entry.
std::vector<uint8_t> defaultResult(const GreyImage& page) {
    ximg::Image source = ximg::Image::bound(ximg_pixelU8, ximg_rect{0, 0, page.width, page.height});
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) ximg::at<uint8_t>(source.view(), x, y) = page.at(x, y);
    localThreshParams p;
    EXPECT_EQ(xip_localThreshParams_initValue(&p, xip_localThreshModeSauvola, {37, 37}, 0.12, 10, 0, 255, 0), 0);
    ximg::Image destination = ximg::Image::unbound(ximg_pixelU8);
    EXPECT_EQ(xip_localThresh_binarizeImage8(source.get(), nullptr, &p, destination.get()), 0);
    std::vector<uint8_t> out;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) out.push_back(ximg::at<uint8_t>(destination.constView(), x, y));
    return out;
}

std::string quoted(const std::string& path) { return "'" + path + "' "; }

}  // namespace

TEST(ToolStreams, PipeInAndOut) {
    ScratchFolder folder;
    const GreyImage page = samplePage(70, 50, 3);
    lt_io::writeImageFile(folder.path("page.png"), {page}, false);
    for (const char* format : {"pbm", "png", "tiff", "pgm"}) {
        const ToolRun run = runTool(folder, {"-", "-o", "-", "--format", format},
                                    "cat " + quoted(folder.path("page.png")) + "| ");
        ASSERT_EQ(run.exitCode, 0) << format << ": " << run.errors;
        EXPECT_NE(run.errors.find("1 of 1 inputs done"), std::string::npos) << "the summary goes to standard error";
        // Standard output holds the image and nothing else.
        const std::string out = folder.path(std::string("out.") + format);
        lt_tool_test::writeBytes(out, std::vector<uint8_t>(run.output.begin(), run.output.end()));
        const std::vector<GreyImage> back = lt_io::readImageFile(out, {});
        ASSERT_EQ(back.size(), 1u) << format;
        EXPECT_EQ(back[0].pixels, defaultResult(page)) << format;
    }
    // A multi-page TIFF through the pipe stays one TIFF of every page.
    lt_io::writeImageFile(folder.path("pages.tif"), {page, samplePage(40, 30, 4)}, false);
    const ToolRun run = runTool(folder, {"-", "-o", "-", "--format", "tiff", "-q"},
                                "cat " + quoted(folder.path("pages.tif")) + "| ");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    lt_tool_test::writeBytes(folder.path("pages-out.tif"), std::vector<uint8_t>(run.output.begin(), run.output.end()));
    const std::vector<GreyImage> pages = lt_io::readImageFile(folder.path("pages-out.tif"), {});
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].pixels, defaultResult(samplePage(40, 30, 4)));
    // Standard input to a file.
    ASSERT_EQ(runTool(folder, {"-", "-o", folder.path("file.pgm"), "-q"}, "cat " + quoted(folder.path("page.png")) + "| ")
                  .exitCode,
              0);
    EXPECT_EQ(lt_io::readImageFile(folder.path("file.pgm"), {}).at(0).pixels, defaultResult(page));
}

TEST(ToolStreams, FailuresAndMisuses) {
    ScratchFolder folder;
    lt_io::writeImageFile(folder.path("a.png"), {samplePage(30, 20, 1)}, false);
    lt_io::writeImageFile(folder.path("pages.tif"), {samplePage(30, 20, 1), samplePage(30, 20, 2)}, false);
    lt_tool_test::writeBytes(folder.path("junk"), {'h', 'e', 'l', 'l', 'o'});
    // A bad image on standard input: its reason on standard error, nothing on standard output.
    ToolRun run = runTool(folder, {"-", "-o", "-"}, "cat " + quoted(folder.path("junk")) + "| ");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("localthresh: -: not a PNG, JPEG, TIFF"), std::string::npos) << run.errors;
    run = runTool(folder, {"-", "-o", "-"}, "true | ");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("localthresh: -: standard input is empty"), std::string::npos) << run.errors;
    // A stream without end costs no more than the bound of the pixel limit:
    // 64 pixels allow 64 MiB and 512 bytes.
    run = runTool(folder, {"-", "-o", "-", "--max-pixels", "64"}, "head -c 80000000 /dev/zero | ");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("-: standard input holds more than 67109376 bytes"), std::string::npos) << run.errors;

    const struct {
        std::vector<std::string> arguments;
        const char* stdinFile;
        const char* words;
    } cases[] = {
        {{"-"}, "a.png", "-: standard input needs -o FILE or -o - (standard output)"},
        {{"-", "-o", folder.path("dir/")}, "a.png", "-: standard input needs -o FILE or -o -"},
        {{"-", "-", "-o", "-"}, "a.png", "-: standard input can be read once"},
        {{folder.path("a.png"), folder.path("pages.tif"), "-o", "-"}, nullptr,
         "-o -: standard output takes one input, got 2"},
        {{folder.path("pages.tif"), "-o", "-"}, nullptr,
         "pages, which standard output holds only as --format tiff"},
    };
    for (const auto& c : cases) {
        const std::string feed = c.stdinFile ? "cat " + quoted(folder.path(c.stdinFile)) + "| " : "true | ";
        run = runTool(folder, c.arguments, feed);
        EXPECT_EQ(run.exitCode, 2) << c.words << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.words), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "") << c.words;
    }
}
