#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "platform/disk.h"
#include "platform/path.h"

namespace kestrune::platform {
namespace {

namespace fs = std::filesystem;

// Before the user's mask.
constexpr mode_t kNewFilePermissions = 0666;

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

}  // namespace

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

    if (mode != Mode::eReplace) {
        mDescriptor = open(hostPath.c_str(), (mbWriting ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC,
                           kNewFilePermissions);
    } else if (OpenReplacement(hostPath) && exists) {
        fchmod(mDescriptor, status.st_mode);
    }
    return IsOpen();
}

bool HostFile::OpenReplacement(const std::string& hostPath) {
    // Absolute, because the working folder may change before the rename; and behind any symbolic link.
    std::error_code error;
    const fs::path target = fs::weakly_canonical(fs::absolute(hostPath, error), error);
    if (error) return Fail(error.value());

    static std::atomic<int> serial = 0;
    std::string path;
    do {
        path =
            target.parent_path() / (".kestrune-" + std::to_string(getpid()) + '-' + std::to_string(++serial));
        mDescriptor = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFilePermissions);
    } while (!IsOpen() && errno == EEXIST);
    if (!IsOpen()) return false;

    mReplacementPath = path;
    mTargetPath = target;
    return true;
}

bool HostFile::Close() {
    if (!IsOpen()) return Fail(EBADF);
    const bool flushed = !mbWriting || (mWriteError != 0 ? Fail(mWriteError) : fsync(mDescriptor) == 0);
    const bool succeeded = flushed && close(std::exchange(mDescriptor, -1)) == 0 && CommitReplacement();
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
