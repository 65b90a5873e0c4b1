#include "scan/lock.hpp"

#include "common/support.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace vorn_tool {

namespace {

// Whether the output is something a run writes as a file: absent or regular.
bool is_lockable(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(info.st_mode);
}

// The process id a holder wrote into the lock file, for the message.
std::string holder_of(int fd)
{
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    std::string text = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? std::string() : " (process " + text + ")";
}

// Whether fd is still the file at path: a holder that finished removes its
// lock file, so a lock taken on the removed file protects nothing.
bool still_linked(int fd, const std::string &path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// After flock failed with `error` on the lock file `name` (open as fd):
// throws io_error when another run holds the lock or locking failed, and
// returns, with a warning, on a file system without locks (Lustre mounted
// without flock), where the scan still runs.
void refuse_or_go_on(int fd, int error, const std::string &name, const std::string &path)
{
    const std::string holder = error == EWOULDBLOCK ? holder_of(fd) : std::string();
    ::close(fd);
    if (error == EWOULDBLOCK) {
        throw io_error(path + " is being written by another vorn scan" + holder +
                       "; not touched (one writer per output)");
    }
    if (error != ENOSYS && error != ENOLCK && error != EOPNOTSUPP) {
        throw io_error("cannot lock " + name + ": " + std::strerror(error));
    }
    ::unlink(name.c_str());
    std::cerr << "vorn: cannot lock " << name << " (" << std::strerror(error)
              << "): nothing keeps a second vorn scan off " << path << '\n';
}

}  // namespace

std::string output_target(const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path name = path;
    // A dangling link is followed by hand: weakly_canonical stops at it, yet
    // the writer creates the link's target.  Bounded as the kernel bounds it.
    constexpr int max_links = 40;
    for (int hop = 0; hop < max_links && fs::is_symlink(fs::symlink_status(name, ec)); ++hop) {
        const fs::path target = fs::read_symlink(name, ec);
        if (ec) {
            break;
        }
        name = target.is_absolute() ? target : name.parent_path() / target;
    }
    const auto resolved = fs::weakly_canonical(name, ec);
    return ec ? name.string() : resolved.string();
}

std::string replaceable_output(const std::string &what, const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) {
        return fs::is_symlink(fs::symlink_status(path, ec)) ? output_target(path) : path;
    }
    if (!fs::is_regular_file(status)) {
        throw usage_error(what + " writes a regular file: " + path + " is none (use another --output)");
    }
    return output_target(path);
}

std::string output_lock_t::lock_path(const std::string &path)
{
    // Through symbolic links: two names of one file share one lock.
    return output_target(path) + ".lock";
}

output_lock_t::output_lock_t(const std::string &path)
{
    if (!is_lockable(path)) {
        return;
    }
    const std::string name = lock_path(path);
    for (;;) {
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            throw io_error("cannot create the lock file " + name + " of " + path + ": " + std::strerror(errno));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            refuse_or_go_on(fd, errno, name, path);
            return;  // on a file system without locks
        }
        if (!still_linked(fd, name)) {
            ::close(fd);
            continue;
        }
        // The process id only serves the message of a second run: the lock
        // holds without it.
        const std::string pid = std::to_string(::getpid()) + "\n";
        const bool noted = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) >= 0;
        static_cast<void>(noted);
        fd_ = fd;
        lock_path_ = name;
        return;
    }
}

output_lock_t::~output_lock_t()
{
    if (fd_ >= 0) {
        // Removed while still held, so that no other run can lock the name
        // between the removal and the release.
        ::unlink(lock_path_.c_str());
        ::close(fd_);
    }
}

}  // namespace vorn_tool
