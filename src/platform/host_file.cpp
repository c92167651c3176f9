#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "platform/disk.h"
#include "platform/path.h"

namespace kestrune::platform {
namespace {

namespace fs = std::filesystem;

// Before the user's mask.
constexpr mode_t kNewFilePermissions = 0666;

// A replacement stands beside its file under a hidden name of this beginning.
constexpr std::string_view kReplacementPrefix = ".kestrune-";

// Replacements that a sweep took first, or that their names did not lead to, before a write gives up.
constexpr int kReplacementTries = 100;

bool Fail(int error) {
    errno = error;
    return false;
}

// Repeats a partial read or write until it is whole, ends or fails, and answers the number of bytes moved.
template <class Byte, class Call>
std::int64_t Transfer(Call call, int descriptor, std::span<Byte> bytes, std::int64_t position) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = call(descriptor, bytes.data() + done, bytes.size() - done, position + done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && done == 0) return -1;
        if (count <= 0) break;
        done += count;
    }
    return static_cast<std::int64_t>(done);
}

// Makes a rename outlast a power cut. Not every file system can, and the file is whole either way.
void FlushFolder(const fs::path& hostFolder) {
    const int descriptor = open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

bool IsSameFile(int descriptor, const std::string& path) {
    struct stat held {
    }, named{};
    return fstat(descriptor, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// A writer holds a lock on its replacement until the rename, so a replacement that can be locked was left by
// an engine that stopped while it wrote. Each folder is swept before this process first writes in it: what
// this process leaves it removes itself.
void RemoveAbandonedReplacements(const fs::path& folder) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
        const std::lock_guard lock(mutex);
        if (!swept.insert(folder).second) return;
    }
    std::error_code error;
    // Stepped with the error code, since a folder that fails to read part way would otherwise throw.
    for (fs::directory_iterator it(folder, error), end; it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (!IsReplacementName(path.filename().native())) continue;
        const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) continue;
        struct stat status {};
        if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
            flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str());
        close(descriptor);
    }
}

}  // namespace

// ".kestrune-<process>-<serial>", and nothing else: a sweep never touches a file of another name.
bool IsReplacementName(std::string_view name) {
    if (!name.starts_with(kReplacementPrefix)) return false;
    name.remove_prefix(kReplacementPrefix.size());
    const std::size_t dash = name.find('-');
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string_view::npos && digits(name.substr(0, dash)) && digits(name.substr(dash + 1));
}

bool HostFile::Open(std::string_view path, Mode mode) {
    Discard();
    mbWriting = mode != Mode::eRead;
    mWriteError = 0;

    const std::string hostPath = ToHostPath(path);
    if (hostPath.empty()) return Fail(ENOENT);

    struct stat status;
    const bool exists = stat(hostPath.c_str(), &status) == 0;
    // Opening a pipe, say, could wait for ever.
    if (exists && !S_ISREG(status.st_mode)) return Fail(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    if (exists && mbWriting && !IsWritable(path)) return false;

    if (mode != Mode::eReplace) return OpenRegularFile(hostPath);
    if (OpenReplacement(hostPath) && exists) fchmod(mDescriptor, status.st_mode);
    return IsOpen();
}

// The name may have come to stand for something else since it was tested, so what was opened is tested again.
bool HostFile::OpenRegularFile(const std::string& hostPath) {
    const int flags = (mbWriting ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC;
    const int descriptor = open(hostPath.c_str(), flags | O_NONBLOCK, kNewFilePermissions);
    struct stat status {};
    if (descriptor < 0) return false;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || fcntl(descriptor, F_SETFL, 0) != 0) {
        close(descriptor);
        return Fail(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    }
    mDescriptor = descriptor;
    return true;
}

bool HostFile::OpenReplacement(const std::string& hostPath) {
    // Absolute, because the working folder may change before the rename; and behind any symbolic link.
    std::error_code error;
    const fs::path target = fs::weakly_canonical(fs::absolute(hostPath, error), error);
    if (error) return Fail(error.value());
    RemoveAbandonedReplacements(target.parent_path());

    static std::atomic<int> serial = 0;
    std::string path;
    for (int tries = 0;;) {
        path = target.parent_path() /
               (std::string(kReplacementPrefix) + std::to_string(getpid()) + '-' + std::to_string(++serial));
        mDescriptor = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFilePermissions);
        if (!IsOpen() && errno == EEXIST) continue;
        if (!IsOpen()) return false;
        // The lock says that the file is in use until the rename. Another engine's sweep may have taken the
        // new file before the lock did; then a fresh name is tried. A file system that refuses locks
        // altogether, as a network share without its lock service does, lets no sweep remove anything, so
        // the file is safe without one.
        const bool sweptFirst = flock(mDescriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!sweptFirst && IsSameFile(mDescriptor, path)) break;
        // The name is this process's alone, so whatever it leads to now is nobody else's.
        unlink(path.c_str());
        close(std::exchange(mDescriptor, -1));
        // A file system whose locks are always taken, or whose names never lead to the file just made, would
        // keep this going for good and fill the folder.
        if (++tries == kReplacementTries) return Fail(EAGAIN);
    }
    mReplacementPath = path;
    mTargetPath = target;
    return true;
}

bool HostFile::Close() {
    if (!IsOpen()) return Fail(EBADF);
    const bool flushed = !mbWriting || (mWriteError != 0 ? Fail(mWriteError) : fsync(mDescriptor) == 0);
    // Renamed while it is still open, so that its lock covers it until it bears its own name.
    const bool committed = flushed && CommitReplacement();
    const bool succeeded = close(std::exchange(mDescriptor, -1)) == 0 && committed;
    Discard();
    return succeeded;
}

bool HostFile::CommitReplacement() {
    if (mReplacementPath.empty()) return true;
    if (rename(mReplacementPath.c_str(), mTargetPath.c_str()) != 0) return false;
    mReplacementPath.clear();
    FlushFolder(fs::path(mTargetPath).parent_path());
    return true;
}

void HostFile::Discard() {
    const int error = errno;
    if (IsOpen()) close(std::exchange(mDescriptor, -1));
    if (!mReplacementPath.empty()) unlink(std::exchange(mReplacementPath, {}).c_str());
    errno = error;
}

std::int64_t HostFile::GetSize() const {
    struct stat status;
    return fstat(mDescriptor, &status) == 0 ? status.st_size : -1;
}

std::int64_t HostFile::Read(std::int64_t position, std::span<std::uint8_t> buffer) const {
    return Transfer(pread, mDescriptor, buffer, position);
}

std::int64_t HostFile::Write(std::int64_t position, std::span<const std::uint8_t> data) {
    const std::int64_t count = std::max<std::int64_t>(Transfer(pwrite, mDescriptor, data, position), 0);
    if (count != std::ssize(data)) mWriteError = errno != 0 ? errno : EIO;
    return count;
}

}  // namespace kestrune::platform
