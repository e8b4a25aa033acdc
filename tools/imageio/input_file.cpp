#include "input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "grey_image.hpp"

namespace lt_io {

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

InputFile::InputFile(const std::string& path) {
    if (path == "-") {
        throw ImageError("reading standard input is not supported; give a file name");
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw ImageError(std::string("cannot open: ") + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw ImageError(std::string("cannot open: ") + std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw ImageError(std::string(kindOf(info.st_mode)) + ", not a regular file");
    }
    // Non-blocking was for the open only; reads of a regular file block anyway.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    stream_ = ::fdopen(fd, "rb");
    if (stream_ == nullptr) {
        const int error = errno;
        ::close(fd);
        throw ImageError(std::string("cannot read: ") + std::strerror(error));
    }
    size_ = uint64_t(info.st_size);
}

InputFile::~InputFile() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
    }
}

}  // namespace lt_io
