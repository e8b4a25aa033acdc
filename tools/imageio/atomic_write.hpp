// Writing a file so that its target is either the old file (or nothing) or
// the complete new one, never a part of it, in folders other users may share.
#pragma once

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace lt_io {

// A temporary file beside its target, renamed over it on commit and removed
// otherwise. The name (.localthresh-XXXXXXXXXX.tmp, ten random letters) is
// unpredictable and short whatever the target's name; the file is created
// exclusively (O_CREAT | O_EXCL | O_NOFOLLOW), so a name planted by someone
// else, a symbolic link included, is never opened, only skipped. It gets
// the mode of the file it replaces, or the umask's for a new one, and is
// locked (flock) while it lives, so that a later run can tell a leftover of
// a dead run from the work of a live one.
class TemporaryFile {
public:
    // Throws ImageError naming the folder and the system's reason.
    explicit TemporaryFile(const std::string& target);
    ~TemporaryFile();  // removes the temporary unless committed
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // A buffered, seekable stream over the descriptor, open for reading too
    // (libtiff reads back what it wrote when it links pages).
    std::FILE* stream() const { return stream_; }
    const std::string& target() const { return target_; }

    // Flushes, syncs to disk and renames over the target. Throws ImageError
    // naming the target and the system's reason; the temporary is then gone
    // and the target untouched.
    void commit();

private:
    void discard();

    std::string target_;
    std::string path_;
    std::FILE* stream_ = nullptr;
};

// Calls produce with the stream of a TemporaryFile for target, then commits
// it. If produce throws, the temporary is removed and the error passed on.
void writeAtomically(const std::string& target, const std::function<void(std::FILE* temporary)>& produce);

// For a signal: removes every temporary file still in flight and makes every
// later creation and commit fail, so that nothing partial is left and
// nothing more is put in place. Does not return the lock it takes.
void abandonTemporaries();

// True for names TemporaryFile gives.
bool isTemporaryName(const std::string& fileName);

// Removes from folder the temporaries a dead run left: named as above, a
// regular file of this user, last changed before runStart and unlocked.
// Returns their paths.
std::vector<std::string> removeStaleTemporaries(const std::string& folder, const std::timespec& runStart);

}  // namespace lt_io
