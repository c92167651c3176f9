// Changes to files and folders as a whole. A failure leaves its cause as the thread's last system error.

#pragma once

#include <string>
#include <string_view>

namespace kestrune::platform {

// The process's working folder, as an engine path with a trailing backslash.
[[nodiscard]] std::string GetWorkingFolder();
bool SetWorkingFolder(std::string_view folder);

// One level. A folder that exists already is a success.
bool MakeFolder(std::string_view folder);

// Leaves the folder itself, and never follows a symbolic link out of it.
bool EmptyFolder(std::string_view folder);

// Whether the path is a symbolic link to a folder that it lies in, so that a descent would never end.
[[nodiscard]] bool IsFolderCycle(std::string_view folder);

// A new folder that only this user may enter; false when the path exists already.
bool MakePrivateFolder(std::string_view folder);

// The folder with everything in it. Links in it are removed, never followed.
bool RemoveFolderTree(std::string_view folder);

// The host's folder for temporary files ($TMPDIR, else /tmp), as an engine folder.
[[nodiscard]] std::string GetTemporaryFolder();

// Refuses a read-only file.
bool RemoveFile(std::string_view path);

[[nodiscard]] bool IsReadable(std::string_view path);

// A read-only file is not writable, even for the superuser.
[[nodiscard]] bool IsWritable(std::string_view path);

// Leaves every other permission as it is.
bool SetWritable(std::string_view path, bool writable);

// An exclusive lock of a folder for as long as it lives, which waits for one that another process holds.
// Engines of several games, or one game started twice, take it around a change that reads what the folder
// holds before it writes there. A folder that cannot be opened or locked, as on a share without its lock
// service, gives a lock of no effect.
class FolderLock {
public:
    explicit FolderLock(std::string_view folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int mDescriptor;
};

}  // namespace kestrune::platform
