#include "atomic_write.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "grey_image.hpp"

namespace lt_io {

namespace {

// Hidden, and unique per process and call, so that parallel workers and
// parallel runs never share one.
std::string temporaryPathBeside(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path path(target);
    std::string name(1, '.');
    name += path.filename().string();
    name += ".tmp-";
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(counter.fetch_add(1));
    return (path.parent_path() / name).string();
}

}  // namespace

void writeAtomically(const std::string& target, const std::function<void(const std::string& temporary)>& produce) {
    const std::string temporary = temporaryPathBeside(target);
    try {
        produce(temporary);
        if (std::rename(temporary.c_str(), target.c_str()) != 0) {
            throw ImageError(std::string("cannot rename into place: ") + std::strerror(errno));
        }
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
}

}  // namespace lt_io
