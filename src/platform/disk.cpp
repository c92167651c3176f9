#include "platform/disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/path.h"

namespace kestrune::platform {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kAnyWritePermission = S_IWUSR | S_IWGRP | S_IWOTH;

}  // namespace

std::string GetWorkingFolder() {
    std::error_code error;
    const fs::path folder = fs::current_path(error);
    return ToEngineFolder(error ? "/" : folder.native());
}

bool SetWorkingFolder(std::string_view folder) {
    return chdir(ToHostPath(folder).c_str()) == 0;
}

bool MakeFolder(std::string_view folder) {
    std::error_code error;
    fs::create_directory(ToHostPath(folder), error);
    errno = error.value();
    return !error;
}

bool EmptyFolder(std::string_view folder) {
    const fs::path hostFolder = ToHostPath(folder);
    int failure = 0;
    for (const FolderEntry& entry : ListFolder(folder)) {
        std::error_code error;
        fs::remove_all(hostFolder / entry.mName, error);
        if (error) failure = error.value();
    }
    errno = failure;
    return failure == 0;
}

bool MakePrivateFolder(std::string_view folder) {
    return mkdir(ToHostPath(folder).c_str(), 0700) == 0;
}

bool RemoveFolderTree(std::string_view folder) {
    const std::string hostFolder = ToHostPath(folder);
    std::error_code error;
    fs::remove_all(hostFolder, error);
    ForgetHostFolderTree(hostFolder);
    errno = error.value();
    return !error;
}

std::string GetTemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return ToEngineFolder(folder && folder[0] == '/' ? folder : "/tmp");
}

bool IsFolderCycle(std::string_view folder) {
    std::error_code error;
    const fs::path path = (fs::absolute(ToHostPath(folder), error) / "").parent_path();
    const std::string target = (fs::canonical(path, error) / "").native();
    if (error) return true;

    // Links to links can lead back to any folder on the way here, or to one above it.
    for (fs::path above = path; above.has_relative_path();) {
        above = above.parent_path();
        if ((fs::canonical(above, error) / "").native().starts_with(target)) return true;
    }
    return false;
}

bool RemoveFile(std::string_view path) {
    return IsWritable(path) && unlink(ToHostPath(path).c_str()) == 0;
}

bool IsReadable(std::string_view path) {
    return access(ToHostPath(path).c_str(), R_OK) == 0;
}

bool IsWritable(std::string_view path) {
    const std::string hostPath = ToHostPath(path);
    struct stat status;
    if (stat(hostPath.c_str(), &status) != 0 || access(hostPath.c_str(), W_OK) != 0) return false;
    if (status.st_mode & kAnyWritePermission) return true;
    errno = EACCES;
    return false;
}

bool SetWritable(std::string_view path, bool writable) {
    const std::string hostPath = ToHostPath(path);
    struct stat status;
    return stat(hostPath.c_str(), &status) == 0 &&
           chmod(hostPath.c_str(),
                 writable ? status.st_mode | S_IWUSR : status.st_mode & ~kAnyWritePermission) == 0;
}

FolderLock::FolderLock(std::string_view folder)
    : mDescriptor(open(ToHostPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (mDescriptor >= 0 && flock(mDescriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
}

FolderLock::~FolderLock() {
    if (mDescriptor >= 0) close(mDescriptor);
}

}  // namespace kestrune::platform
