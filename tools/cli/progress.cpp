#include "progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "progress_line.hpp"

#include "printable.hpp"

namespace lt_cli {

Progress::Progress(std::size_t totalFiles, bool enabled) : total_(totalFiles), enabled_(enabled) {}

namespace {

// The terminal's width now, so that a resized terminal gets a fitting line
// at the next redraw; COLUMNS or 80 when standard error is no terminal.
int terminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    const char* columns = std::getenv("COLUMNS");
    const int n = columns ? std::atoi(columns) : 0;
    return n > 0 ? n : 80;
}

}  // namespace

void Progress::setWork(uint64_t totalPixels) {
    std::lock_guard<std::mutex> lock(mutex_);
    pixelsTotal_ = totalPixels;
}

void Progress::fileDone(std::size_t pages, uint64_t estimatedPixels, uint64_t pixelsDone) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++files_;
    pages_ += pages;
    pixelsTotal_ = (pixelsTotal_ > estimatedPixels ? pixelsTotal_ - estimatedPixels : 0) + pixelsDone;
    pixelsDone_ += pixelsDone;
}

void Progress::message(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    clearLocked();
    std::fprintf(stderr, "%s\n", printable(line).c_str());
    if (enabled_) drawLocked();
}

void Progress::draw() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (enabled_) drawLocked();
}

void Progress::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    clearLocked();
}

double Progress::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::size_t Progress::pages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pages_;
}

void Progress::drawLocked() {
    ProgressCounts counts{files_, total_, pages_, pixelsDone_, pixelsTotal_};
    if (pixelsTotal_ == 0) {  // no work in pixels known: files stand for it
        counts.pixelsDone = files_;
        counts.pixelsTotal = total_;
    }
    const std::string line = progressLine(counts, seconds(), terminalColumns());
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::clearLocked() {
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }
}

}  // namespace lt_cli
