#pragma once

#include "files/directory.h"

namespace kestrune {

// Whether a host file's name matches a mask of the host's searches: "*" and "?" without regard to case, and a
// closing ".*" or "." also takes a name without an extension.
[[nodiscard]] bool MatchesFileMask(std::string_view name, std::string_view mask);

// A folder on disk. It sees files as they are now; its subfolders are those that it found when it scanned.
// Its masks are those of MatchesFileMask.
class DirectoryWin32 final : public FileSys_Directory {
public:
    DirectoryWin32() = default;

    // The path ends with a backslash.
    DirectoryWin32(std::string_view path, bool scanSubdirectories, Flags flags = {}) {
        Init(path, scanSubdirectories, flags);
    }

    // Changes the working folder of the process.
    bool Activate() override;

    // The name may be a mask. A name that leaves the folder names nothing in it, so that no file outside is
    // found, deleted, copied or changed through it; nor is one written or made outside by a copy or a
    // subfolder of such a name.
    [[nodiscard]] bool HasFile(std::string_view name) const override;

    // Ignores any folder part of the name.
    [[nodiscard]] FilePtr OpenFile(std::string_view name, FileMode mode) override;

    bool CopyFile(std::string_view source, std::string_view destination) override;
    bool DeleteFile(std::string_view name) override;
    void DeleteContents() override;
    [[nodiscard]] int GetFileAccess(std::string_view name) const override;

    // Only kAccessWrite can be changed.
    bool SetFileAccess(std::string_view name, int access) override;

    // A mask with a folder part stands for itself, not for something inside this folder.
    [[nodiscard]] std::vector<String> ListFiles(std::string_view mask) const override;

    // Without hidden folders.
    [[nodiscard]] std::vector<String> ListSubdirectories(std::string_view mask) const override;

    void ScanSubdirectories() override;
    FileSys_Directory* CreateSubdirectory(std::string_view name) override;

private:
    [[nodiscard]] String PathOf(std::string_view name) const { return mName + std::string(name); }
};

}  // namespace kestrune
