// The built tool against hostile files and hostile neighbours: planted
// links, interruptions, clashing names, damaged and oversized files, special
// files, full disks and names made to confuse a terminal. Each case must end
// in a clear refusal that loses nothing and writes nothing partial.
// GCC 12 reports a false -Wrestrict inside std::string concatenation at -O3
// (GCC bug 105329); nothing here copies overlapping memory.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "atomic_write.hpp"
#include "decode.hpp"
#include "encode.hpp"
#include "hostile_shapes.hpp"
#include "image_files.hpp"
#include "run_tool.hpp"
#include "test_images.hpp"

using lt_io::GreyImage;
using lt_tool_test::runTool;
using lt_tool_test::samplePage;
using lt_tool_test::ScratchFolder;
using lt_tool_test::ToolRun;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (lt_io::isTemporaryName(e.path().filename().string())) found.push_back(e.path().string());
    }
    return found;
}

void writeTwoPageTiff(const std::string& path) {
    lt_io::writeImageFile(path, {samplePage(30, 20, 1), samplePage(30, 20, 2)}, false);
}

}  // namespace

// Links planted under the names a temporary could take are never followed:
// here under every name the tool used to derive from its pid, planted by
// the process that then becomes the tool.
TEST(HostileNeighbours, PlantedLinksAreNeverFollowed) {
    ScratchFolder folder;
    lt_io::writeImageFile(folder.path("in.pgm"), {samplePage(40, 30, 3)}, false);
    lt_tool_test::writeBytes(folder.path("victim"), {'k', 'e', 'e', 'p'});
    const std::string out = folder.path("out.png");
    const pid_t child = lt_tool_test::startTool({folder.path("in.pgm"), "-o", out, "-q"}, folder.path("errors"), [&] {
        for (int n = 0; n < 4; ++n) {
            const std::string name = folder.path(".out.png.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(n));
            if (::symlink(folder.path("victim").c_str(), name.c_str()) != 0) ::_exit(126);
        }
    });
    ASSERT_EQ(lt_tool_test::waitForTool(child), 0);
    EXPECT_EQ(lt_tool_test::readBytes(folder.path("victim")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(out))) << "the output is a link";
    EXPECT_EQ(lt_io::readImageFile(out, {}).at(0).width, 40);
    EXPECT_TRUE(temporariesIn(folder.path("")).empty());
}

// A replaced output keeps its permissions; a new one gets the umask's.
TEST(HostileNeighbours, OutputsKeepTheModeOfWhatTheyReplace) {
    ScratchFolder folder;
    lt_io::writeImageFile(folder.path("in.pgm"), {samplePage(20, 20, 4)}, false);
    lt_tool_test::writeBytes(folder.path("old.png"), {1});
    ::chmod(folder.path("old.png").c_str(), 0604);
    const pid_t child = lt_tool_test::startTool({folder.path("in.pgm"), "-o", folder.path("old.png"), "-q"},
                                                folder.path("errors"));
    ASSERT_EQ(lt_tool_test::waitForTool(child), 0);
    const pid_t second = lt_tool_test::startTool({folder.path("in.pgm"), "-o", folder.path("new.png"), "-q"},
                                                 folder.path("errors"), [] { ::umask(027); });
    ASSERT_EQ(lt_tool_test::waitForTool(second), 0);
    struct stat info {};
    ASSERT_EQ(::stat(folder.path("old.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0604u);
    ASSERT_EQ(::stat(folder.path("new.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// SIGINT and SIGTERM in the middle of a batch: exit 130 and 143, nothing
// partial left, and every output that is in place complete.
TEST(HostileNeighbours, InterruptedRunsLeaveNoPartialFile) {
    ScratchFolder folder;
    const std::string in = folder.path("in");
    std::filesystem::create_directory(in);
    for (int i = 0; i < 16; ++i) {
        lt_io::writeImageFile(in + "/p" + std::to_string(i + 10) + ".pgm", {samplePage(1200, 1200, uint64_t(i))}, false);
    }
    for (const auto& [signal, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        const std::string out = folder.path("out" + std::to_string(signal));
        const pid_t child = lt_tool_test::startTool({in, "-o", out, "-j", "2", "--path", "integral", "-q"},
                                                    folder.path("errors"));
        // Wait for the first output: the batch is then under way.
        for (int waited = 0; waited < 60000; ++waited) {
            std::error_code ignored;
            if (std::filesystem::exists(out, ignored) && !std::filesystem::is_empty(out, ignored)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(child, signal);
        EXPECT_EQ(lt_tool_test::waitForTool(child), code) << "signal " << signal;
        EXPECT_TRUE(temporariesIn(out).empty()) << "signal " << signal;
        std::size_t done = 0;
        for (const auto& e : std::filesystem::directory_iterator(out)) {
            EXPECT_EQ(lt_io::readImageFile(e.path().string(), {}).at(0).height, 1200) << e.path();
            ++done;
        }
        EXPECT_LT(done, 16u) << "the run ended before the signal; the test proves nothing";
    }
}

// Temporaries a killed run left are removed by the next run into the same
// folder: only those of this user, unlocked, and older than the run.
TEST(HostileNeighbours, StaleTemporariesOfDeadRunsAreRemoved) {
    ScratchFolder folder;
    lt_io::writeImageFile(folder.path("in.pgm"), {samplePage(20, 20, 5)}, false);
    const std::string dead = folder.path(".localthresh-abcdefghij.tmp");
    const std::string live = folder.path(".localthresh-0123456789.tmp");
    const std::string other = folder.path(".localthresh-otheruser0.tmp");
    for (const std::string& path : {dead, live, other}) {
        lt_tool_test::writeBytes(path, {1, 2, 3});
        const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), hourAgo, 0);
    }
    const int held = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);  // a run still writing it
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    }
    const pid_t child = lt_tool_test::startTool({folder.path("in.pgm"), "-o", folder.path("o.png"), "-q"},
                                                folder.path("errors"));
    ASSERT_EQ(lt_tool_test::waitForTool(child), 0);
    ::close(held);
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(live));
    if (::geteuid() == 0) {
        EXPECT_TRUE(std::filesystem::exists(other));
    }
    const std::vector<uint8_t> errors = lt_tool_test::readBytes(folder.path("errors"));
    EXPECT_TRUE(contains(std::string(errors.begin(), errors.end()), "removed " + dead));
}

// Every final name is reserved before any work: clashes, page names and
// --compare included, are a bad command line and write nothing.
TEST(HostileNeighbours, ClashingOutputNamesAreABadCommandLine) {
    ScratchFolder folder;
    writeTwoPageTiff(folder.path("a.tif"));
    // Named so that its output, a.tif-p1.png, is also page 1 of a.tif's; a
    // name without an image extension, so written under another and renamed.
    lt_io::writeImageFile(folder.path("a-p1.pgm"), {samplePage(30, 20, 3)}, false);
    std::filesystem::rename(folder.path("a-p1.pgm"), folder.path("a.tif-p1"));
    lt_io::writeImageFile(folder.path("c.pgm"), {samplePage(30, 20, 4)}, false);
    lt_io::writeImageFile(folder.path("d.png"), {samplePage(30, 20, 5)}, false);
    const struct {
        std::vector<std::string> arguments;
        const char* words;
    } cases[] = {
        {{folder.path("a.tif"), folder.path("a.tif-p1"), "-o", folder.path("out")}, "is also an output of"},
        {{folder.path("c.pgm"), "-o", folder.path("cmp.png"), "--compare", folder.path("./cmp.png")},
         "--compare names an output"},
        {{folder.path("a.tif"), "-o", folder.path("pages.png"), "--compare", folder.path("pages-p2.png")},
         "--compare names an output"},
        {{folder.path("d.png"), "-o", folder.path("x.png"), "--compare", folder.path("./d.png")},
         "--compare must not name an input"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(folder, c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.words << ": " << run.errors;
        EXPECT_TRUE(contains(run.errors, c.words)) << run.errors;
    }
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"a.tif", "a.tif-p1", "c.pgm", "d.png", "out"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path("out")));
}

// Inputs refused each with its reason, costing next to nothing, and
// writing nothing: special files, and small files claiming huge pages or
// holding damage.
TEST(HostileFiles, RefusedInputsNameTheirReason) {
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo(folder.path("fifo.pgm").c_str(), 0600), 0);
    lt_tool_test::writeBytes(folder.path("cut.jpg"), lt_hostile::jpegCutWithEndMarker());
    lt_tool_test::writeBytes(folder.path("huge.jpg"), lt_hostile::jpegHugeHeaderFewBytes());
    lt_tool_test::writeBytes(folder.path("huge.png"), lt_hostile::pngHugeRgba16());
    lt_tool_test::writeBytes(folder.path("huge.pgm"), lt_hostile::pgmHugeHeader());
    const struct {
        std::string input;
        const char* words;
    } cases[] = {
        {folder.path("fifo.pgm"), "a FIFO, not a regular file"},
        {"/dev/zero", "a character device, not a regular file"},
        {"-", "standard input is empty"},  // fed an empty standard input below
        {folder.path("cut.jpg"), "corrupt JPEG data"},
        {folder.path("huge.jpg"), "corrupt JPEG data"},
        {folder.path("huge.png"), "truncated PNG data"},
        {folder.path("huge.pgm"), "truncated Netpbm data"},
    };
    for (const auto& c : cases) {
        // A FIFO used to block the worker for ever: the timeout ends the test.
        const ToolRun run =
            runTool(folder, {c.input, "-o", folder.path("out.png")}, c.input == "-" ? "true | timeout 60 " : "timeout 60 ");
        EXPECT_EQ(run.exitCode, 1) << c.input << ": " << run.errors;
        EXPECT_TRUE(contains(run.errors, c.input + ": ") && contains(run.errors, c.words)) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(folder.path("out.png"))) << c.input;
    }
    // A mask is read the same way, and must have one page.
    lt_io::writeImageFile(folder.path("in.pgm"), {samplePage(30, 20, 1)}, false);
    lt_io::writeImageFile(folder.path("mask.tif"), {GreyImage{30, 20, std::vector<uint8_t>(600, 255)},
                                                    GreyImage{30, 20, std::vector<uint8_t>(600, 0)}},
                          false);
    for (const auto& [mask, words] : {std::pair{folder.path("fifo.pgm"), "a FIFO"},
                                      std::pair{folder.path("mask.tif"), "more than one page"}}) {
        const ToolRun run =
            runTool(folder, {folder.path("in.pgm"), "--mask", mask, "-o", folder.path("out.png")}, "timeout 60 ");
        EXPECT_EQ(run.exitCode, 2) << run.errors;
        EXPECT_TRUE(contains(run.errors, words)) << run.errors;
    }
}

// --max-memory bounds the pages in work over all workers: a page that alone
// needs more is refused; pages that fit one at a time wait for each other.
TEST(HostileFiles, MemoryBoundMakesWorkersWait) {
    ScratchFolder folder;
    lt_io::writeImageFile(folder.path("big.pgm"), {samplePage(400, 300, 1)}, false);
    ToolRun run = runTool(folder, {folder.path("big.pgm"), "--max-memory", "1M", "-o", folder.path("o.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.errors, "more than --max-memory allows (1 MB)")) << run.errors;
    const std::string in = folder.path("in");
    std::filesystem::create_directory(in);
    for (int i = 0; i < 6; ++i) {
        lt_io::writeImageFile(in + "/p" + std::to_string(i) + ".pgm", {samplePage(300, 250, uint64_t(i))}, false);
    }
    // 300 x 250 at 20 bytes per pixel is 1.5 MB: one page at a time in 1.5 MiB.
    run = runTool(folder, {in, "-o", folder.path("out"), "-j", "6", "--max-memory", "1536K", "-q"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("out")), {}), 6);
}

TEST(HostileFiles, LimitsAreBoundedToWhatTheCodeAddresses) {
    ScratchFolder folder;
    const ToolRun run = runTool(folder, {"--max-pixels", "9223372036854775807", folder.path("x.pgm")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(contains(run.errors, "--max-pixels: expected a whole number from 1 to 17592186044416")) << run.errors;
    EXPECT_TRUE(lt_io::whyCannotHold(lt_io::OutputFormat::png, 2 * uint64_t(0x7fffffff) + 16, 1).has_value());
    EXPECT_FALSE(lt_io::whyCannotHold(lt_io::OutputFormat::png, 1000001, 1).has_value());
}

// What an output format can hold is known before the work: a page wider than
// libpng's default limit of 1,000,000 is a valid PNG and is written.
TEST(HostileFiles, WidePagesAreWrittenInEveryFormat) {
    ScratchFolder folder;
    lt_io::writeImageFile(folder.path("wide.pgm"), {samplePage(1000001, 1, 7)}, false);
    for (const char* output : {"w.png", "w.tif", "w.pbm"}) {
        const ToolRun run = runTool(folder, {folder.path("wide.pgm"), "--window", "3", "-o", folder.path(output), "-q"});
        ASSERT_EQ(run.exitCode, 0) << output << ": " << run.errors;
        EXPECT_EQ(lt_io::readImageFile(folder.path(output), {}).at(0).width, 1000001) << output;
    }
}

// Failures name the file and the system's reason, and names reach the
// terminal with their control characters escaped.
TEST(HostileFiles, MessagesNameTheFileAndTheReason) {
    ScratchFolder folder;
    lt_io::writeImageFile(folder.path("in.pgm"), {samplePage(300, 300, 2)}, false);
    // A write that the system refuses part way (here a file size limit, as
    // a full disk would): its reason, and no file.
    ToolRun run = runTool(folder, {folder.path("in.pgm"), "-o", folder.path("o.pgm")}, "trap '' XFSZ; ulimit -f 16; ");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.errors, "cannot write " + folder.path("o.pgm") + ": File too large")) << run.errors;
    EXPECT_EQ(folder.list(), std::vector<std::string>{"in.pgm"});

    run = runTool(folder, {folder.path("in.pgm"), "-o", folder.path("missing/o.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.errors, "cannot create a temporary file in " + folder.path("missing") +
                                         ": No such file or directory"))
        << run.errors;

    const std::string odd = folder.path("odd\033]0;owned\a.pgm");
    lt_tool_test::writeBytes(odd, {'x'});
    run = runTool(folder, {odd, "-o", folder.path("o.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.errors, "odd\\x1b]0;owned\\x07.pgm: not a PNG")) << run.errors;
    EXPECT_FALSE(contains(run.errors, "\033")) << "a raw escape reached the terminal";

    // Temporary names are short: an output name of 254 characters works.
    const std::string longName = folder.path(std::string(250, 'n') + ".png");
    run = runTool(folder, {folder.path("in.pgm"), "-o", longName, "-q"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(std::filesystem::exists(longName));
}
