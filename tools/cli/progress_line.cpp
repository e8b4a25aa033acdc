// GCC 12 reports a false -Wrestrict inside std::string concatenation at -O3
// (GCC bug 105329); nothing here copies overlapping memory.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "progress_line.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lt_cli {

double secondsLeft(const ProgressCounts& counts, double elapsed) {
    if (counts.totalFiles > 0 && counts.files >= counts.totalFiles) return 0;
    if (counts.pixelsDone == 0 || !(elapsed > 0)) return -1;
    const uint64_t left = counts.pixelsTotal > counts.pixelsDone ? counts.pixelsTotal - counts.pixelsDone : 0;
    return elapsed * double(left) / double(counts.pixelsDone);
}

std::string progressLine(const ProgressCounts& counts, double elapsed, int columns) {
    const double left = secondsLeft(counts, elapsed);
    char timeLeft[32] = "--:--";
    if (left >= 0) {
        const long s = long(std::min(left, 359999.0) + 0.5);
        if (s >= 3600) std::snprintf(timeLeft, sizeof timeLeft, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
        else std::snprintf(timeLeft, sizeof timeLeft, "%02ld:%02ld", s / 60, s % 60);
    }
    char files[64], rate[32];
    std::snprintf(files, sizeof files, "%zu/%zu files", counts.files, counts.totalFiles);
    std::snprintf(rate, sizeof rate, "%.1f pages/s", elapsed > 0 ? double(counts.pages) / elapsed : 0.0);
    const std::string rest = std::string(timeLeft) + " left";
    const int room = std::max(columns - 1, 0);
    const double share = counts.pixelsTotal ? double(counts.pixelsDone) / double(counts.pixelsTotal)
                                            : counts.totalFiles ? double(counts.files) / double(counts.totalFiles) : 1;
    auto bar = [&](int width) {
        const int filled = std::clamp(int(std::floor(share * width)), 0, width);
        return "[" + std::string(std::size_t(filled), '#') + std::string(std::size_t(width - filled), '.') + "] ";
    };
    for (const bool withRate : {true, false}) {
        const std::string text = std::string(files) + (withRate ? "  " + std::string(rate) : "") + "  " + rest;
        const int barWidth = std::min(40, room - int(text.size()) - 3);
        if (barWidth >= 10) return bar(barWidth) + text;
        if (!withRate && int(text.size()) <= room) return text;
    }
    return (std::string(files) + "  " + rest).substr(0, std::size_t(room));
}

}  // namespace lt_cli
