#include "progress.hpp"

#include <cstdio>

#include "printable.hpp"

namespace lt_cli {

Progress::Progress(std::size_t totalFiles, bool enabled) : total_(totalFiles), enabled_(enabled) {}

void Progress::fileDone(std::size_t pages) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++files_;
    pages_ += pages;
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
    constexpr int barWidth = 30;
    const double elapsed = seconds();
    const int filled = total_ ? int(barWidth * files_ / total_) : barWidth;
    char bar[barWidth + 1];
    for (int i = 0; i < barWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[barWidth] = '\0';
    const double rate = elapsed > 0 ? double(pages_) / elapsed : 0;
    char left[32] = "--:--";
    if (files_ > 0 && files_ < total_) {
        const long secondsLeft = long(elapsed / double(files_) * double(total_ - files_) + 0.5);
        std::snprintf(left, sizeof left, "%02ld:%02ld", secondsLeft / 60, secondsLeft % 60);
    } else if (files_ == total_) {
        std::snprintf(left, sizeof left, "00:00");
    }
    std::fprintf(stderr, "\r[%s] %zu/%zu files  %.1f pages/s  %s left\033[K", bar, files_, total_, rate, left);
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
