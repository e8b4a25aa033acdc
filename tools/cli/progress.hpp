// The progress bar on standard error: files done, pages per second, time
// left. Drawn only when enabled (a terminal, not --quiet); messages printed
// through it clear the bar first so the two never mix.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

namespace lt_cli {

class Progress {
public:
    Progress(std::size_t totalFiles, bool enabled);

    // The work ahead in pixels, summed from the inputs' headers (an estimate
    // for files whose header could not be read). Call before any fileDone.
    void setWork(uint64_t totalPixels);
    // Thread-safe. A finished file: the pages and pixels it turned out to
    // hold and binarize (none when it failed at once), in place of the
    // estimate counted for it in setWork.
    void fileDone(std::size_t pages, uint64_t estimatedPixels, uint64_t pixelsDone);
    // Thread-safe. Prints one line to standard error above the bar, with
    // control characters escaped (printable.hpp).
    void message(const std::string& line);
    // Redraws the bar (called by one thread, a few times a second).
    void draw();
    // Removes the bar for good.
    void finish();

    double seconds() const;
    std::size_t pages() const;

private:
    void drawLocked();
    void clearLocked();

    mutable std::mutex mutex_;
    const std::size_t total_;
    const bool enabled_;
    std::size_t files_ = 0;
    std::size_t pages_ = 0;
    uint64_t pixelsTotal_ = 0;
    uint64_t pixelsDone_ = 0;
    bool drawn_ = false;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace lt_cli
