#include "standard_input.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "decode.hpp"
#include "header_pixels.hpp"

namespace lt_io {

std::vector<uint8_t> readStandardInput(uint64_t maxBytes) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    while (true) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ImageError(std::string("cannot read standard input: ") + std::strerror(errno));
        }
        if (bytes.size() + std::size_t(n) > maxBytes) {
            throw ImageError("standard input holds more than " + std::to_string(maxBytes) +
                             " bytes, more than a page within the pixel limit needs (see --max-pixels)");
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (bytes.empty()) throw ImageError("standard input is empty");
    return bytes;
}

uint64_t standardInputBound(uint64_t maxPixels) {
    const uint64_t room = uint64_t(64) << 20;
    return maxPixels > (UINT64_MAX - room) / 8 ? UINT64_MAX : maxPixels * 8 + room;
}

namespace {

struct StreamCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The bytes as a seekable read-only stream.
std::unique_ptr<std::FILE, StreamCloser> streamOf(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<std::FILE, StreamCloser> in(
        bytes.empty() ? nullptr : ::fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb"));
    if (!in) throw ImageError(bytes.empty() ? "the input is empty" : "out of memory");
    return in;
}

}  // namespace

void readImageMemory(const std::vector<uint8_t>& bytes, const DecodeLimits& limits, const PageSink& sink) {
    const auto in = streamOf(bytes);
    readImageStream(in.get(), bytes.size(), limits, sink);
}

int countPagesInMemory(const std::vector<uint8_t>& bytes) {
    const auto in = streamOf(bytes);
    return countPages(in.get(), bytes.size());
}

std::optional<uint64_t> countPixelsInMemory(const std::vector<uint8_t>& bytes) {
    const auto in = streamOf(bytes);
    return headerPixels(in.get(), bytes.size());
}

}  // namespace lt_io
