// The lock that keeps a scan's output to one writer.  Two runs on one file
// (a job-array task requeued while the first still runs, a command typed
// twice) would interleave their rows or break the HDF5 layout, so the output
// FILE is locked for the whole run through an advisory lock on FILE.lock,
// beside it.  The lock is the kernel's flock, which dies with its process:
// a run killed with kill -9 leaves at most an unlocked FILE.lock that the
// next run takes over, never a stale lock.
#ifndef VORN_TOOL_SCAN_LOCK_HPP
#define VORN_TOOL_SCAN_LOCK_HPP

#include <string>

namespace vorn_tool {

// The file an output path names: through symbolic links, also one whose
// target does not exist yet (the run creates it there), as an absolute path.
std::string output_target(const std::string &path);

// The file an output that is built under another name and renamed into
// place replaces: through symbolic links, so that the link's target is
// replaced rather than the link.  Anything but a regular file or no file (a
// device such as /dev/null, a pipe) is a usage error naming `what`: the
// rename would replace the device itself.
std::string replaceable_output(const std::string &what, const std::string &path);

class output_lock_t {
public:
    // Locks the output `path` (a regular file, or one not yet there) or
    // throws io_error saying who holds it; touches nothing else.  Outputs
    // that are no regular file (/dev/null, a pipe) are not locked.
    explicit output_lock_t(const std::string &path);
    ~output_lock_t();

    output_lock_t(const output_lock_t &) = delete;
    output_lock_t &operator=(const output_lock_t &) = delete;
    output_lock_t(output_lock_t &&) = delete;
    output_lock_t &operator=(output_lock_t &&) = delete;

    // The lock file's name for an output.
    static std::string lock_path(const std::string &path);

private:
    int fd_ = -1;
    std::string lock_path_;
};

}  // namespace vorn_tool

#endif  // VORN_TOOL_SCAN_LOCK_HPP
