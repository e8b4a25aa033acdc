// An input opened for reading once: regular files only, so that a FIFO
// cannot block a worker and a device cannot feed it without end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace lt_io {

class InputFile {
public:
    // Opens path without blocking (a FIFO is refused, not waited on) and
    // without following it to a terminal. Throws ImageError with the reason
    // in words: "-" (standard input is not read), not a regular file, or the
    // system's reason.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // A buffered reader positioned at the start; the size was taken when the
    // file was opened.
    std::FILE* stream() const { return stream_; }
    uint64_t size() const { return size_; }

private:
    std::FILE* stream_ = nullptr;
    uint64_t size_ = 0;
};

}  // namespace lt_io
