#pragma once

#include "files/disk_directory.h"
#include "files/file_system.h"
#include "support/temp_folder.h"

namespace kestrune {

// A file system whose game data is one fresh folder on disk.
class GameFolder : public TempFolder {
public:
    GameFolder() {
        mFileSystem.AddDirectory(mDirectory);
        mFileSystem.SetDirectory(DirectoryIndex::eGameData, mDirectory);
    }

    [[nodiscard]] DirectoryWin32& GetDirectory() { return mDirectory; }

    // The full engine path of a file in it.
    [[nodiscard]] String PathOf(std::string_view name) const { return GetEnginePath().append(name); }

private:
    FileSysBase mFileSystem;
    DirectoryWin32 mDirectory{GetEnginePath(), false};
};

}  // namespace kestrune
