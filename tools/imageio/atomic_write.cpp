#include "atomic_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "grey_image.hpp"

namespace lt_io {

namespace {

constexpr const char* prefix = ".localthresh-";
constexpr const char* suffix = ".tmp";
constexpr std::size_t randomLetters = 10;

// The temporaries of this process, for removal on a signal.
struct InFlight {
    std::mutex mutex;
    std::set<std::string> paths;
    bool abandoned = false;
};

InFlight& inFlight() {
    static InFlight registry;
    return registry;
}

std::string folderOf(const std::string& target) {
    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string randomName() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint8_t bytes[randomLetters];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        throw ImageError(std::string("cannot draw a temporary name: ") + std::strerror(errno));
    }
    std::string name = prefix;
    for (uint8_t b : bytes) name += letters[b % 36];
    return name + suffix;
}

}  // namespace

bool isTemporaryName(const std::string& name) {
    const std::size_t p = std::strlen(prefix), s = std::strlen(suffix);
    if (name.size() != p + randomLetters + s || name.compare(0, p, prefix) != 0 ||
        name.compare(p + randomLetters, s, suffix) != 0) {
        return false;
    }
    for (std::size_t i = p; i < p + randomLetters; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

TemporaryFile::TemporaryFile(const std::string& target) : target_(target) {
    const std::string folder = folderOf(target);
    // A file being replaced keeps its permissions; a new one gets 0666 less
    // the umask, as the open below applies it.
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    InFlight& registry = inFlight();
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        path_ = (std::filesystem::path(folder) / randomName()).string();
        std::lock_guard<std::mutex> lock(registry.mutex);
        if (registry.abandoned) {
            throw ImageError("interrupted");
        }
        fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100)) {
            throw ImageError("cannot create a temporary file in " + folder + ": " + std::strerror(errno));
        }
        if (fd >= 0) {
            registry.paths.insert(path_);
        }
    }
    // Nobody else can hold the lock of a file just created exclusively.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (replacing) {
        ::fchmod(fd, old.st_mode & 07777);
    }
    stream_ = ::fdopen(fd, "w+b");
    if (stream_ == nullptr) {
        const int error = errno;
        ::close(fd);
        discard();
        throw ImageError("cannot write " + path_ + ": " + std::strerror(error));
    }
}

TemporaryFile::~TemporaryFile() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!path_.empty()) {
        discard();
    }
}

void TemporaryFile::discard() {
    InFlight& registry = inFlight();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.paths.erase(path_) != 0) {
        ::unlink(path_.c_str());
    }
    path_.clear();
}

void TemporaryFile::commit() {
    auto failWith = [&](const char* what, int error) {
        throw ImageError(std::string(what) + " " + target_ + ": " + std::strerror(error));
    };
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
        failWith("cannot write", errno ? errno : EIO);
    }
    if (::fsync(::fileno(stream_)) != 0) {
        failWith("cannot write", errno);
    }
    const int closed = std::fclose(stream_);
    const int closeError = errno;
    stream_ = nullptr;
    if (closed != 0) {
        failWith("cannot write", closeError);
    }
    InFlight& registry = inFlight();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.abandoned) {
        throw ImageError("interrupted before " + target_ + " was put in place");
    }
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        registry.paths.erase(path_);
        ::unlink(path_.c_str());
        path_.clear();
        failWith("cannot put in place", error);
    }
    registry.paths.erase(path_);
    path_.clear();
}

void writeAtomically(const std::string& target, const std::function<void(std::FILE* temporary)>& produce) {
    TemporaryFile file(target);
    produce(file.stream());
    file.commit();
}

void abandonTemporaries() {
    InFlight& registry = inFlight();
    registry.mutex.lock();  // kept: the process ends with it held
    registry.abandoned = true;
    for (const std::string& path : registry.paths) {
        ::unlink(path.c_str());
    }
    registry.paths.clear();
}

std::vector<std::string> removeStaleTemporaries(const std::string& folder, const std::timespec& runStart) {
    std::vector<std::string> removed;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return removed;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isTemporaryName(name)) continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // A lock still held belongs to a live run; a dead one's went with it.
        const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                           (info.st_mtim.tv_sec < runStart.tv_sec ||
                            (info.st_mtim.tv_sec == runStart.tv_sec && info.st_mtim.tv_nsec < runStart.tv_nsec)) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale && ::unlinkat(dirFd, name.c_str(), 0) == 0) {
            removed.push_back((std::filesystem::path(folder) / name).string());
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

}  // namespace lt_io
