#include "option_values.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace lt_cli {

namespace {

bool readInteger(const std::string& text, long long& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

}  // namespace

int64_t parseInteger(const std::string& option, const std::string& text, int64_t lo, int64_t hi) {
    long long v = 0;
    if (!readInteger(text, v) || v < lo || v > hi) {
        throw UsageError(option + ": expected a whole number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", got '" + text + "'");
    }
    return v;
}

uint64_t parseBytes(const std::string& option, const std::string& text) {
    std::string digits = text;
    uint64_t unit = 1;
    if (!digits.empty()) {
        const char last = char(std::toupper(static_cast<unsigned char>(digits.back())));
        const uint64_t units[] = {uint64_t(1) << 10, uint64_t(1) << 20, uint64_t(1) << 30};
        const std::size_t at = std::string("KMG").find(last);
        if (at != std::string::npos) {
            unit = units[at];
            digits.pop_back();
        }
    }
    long long v = 0;
    const uint64_t most = uint64_t(1) << 50;
    if (!readInteger(digits, v) || v < 1 || uint64_t(v) > most / unit || uint64_t(v) * unit < (uint64_t(1) << 20)) {
        throw UsageError(option + ": expected a number of bytes from 1M to 1048576G (with K, M or G), got '" +
                         text + "'");
    }
    return uint64_t(v) * unit;
}

double parseReal(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const double v = text.empty() || std::isspace(static_cast<unsigned char>(text[0]))
                         ? NAN
                         : std::strtod(text.c_str(), &end);
    if (text.empty() || !end || *end != '\0' || !std::isfinite(v)) {
        throw UsageError(option + ": expected a number, got '" + text + "'");
    }
    return v;
}

localThreshSize parseWindow(const std::string& option, const std::string& text) {
    const std::size_t x = text.find_first_of("xX");
    long long w = 0, h = 0;
    const bool read = x == std::string::npos ? readInteger(text, w) && (h = w, true)
                                             : readInteger(text.substr(0, x), w) && readInteger(text.substr(x + 1), h);
    if (!read || w < INT32_MIN || h < INT32_MIN || w > INT32_MAX || h > INT32_MAX) {
        throw UsageError(option + ": expected N or WxH with odd N, W, H, got '" + text + "'");
    }
    return {int32_t(w), int32_t(h)};
}

std::vector<std::string> splitList(const std::string& option, const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) throw UsageError(option + ": expected a comma-separated list, got '" + text + "'");
        items.push_back(item);
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

}  // namespace lt_cli
