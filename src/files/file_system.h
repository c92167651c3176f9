// Finds files by bare name through an ordered list of directories, so that a name works the same whether its
// file is loose or packed. The first holder wins. Writes go only into registered directories.

#pragma once

#include <array>

#include "core/thread_local_value.h"
#include "files/directory.h"

namespace kestrune {

enum class DirectoryIndex { eUser, eProject, eGameData, eTool };

// There is at most one. It owns no directory; a directory that is destroyed drops out of it.
class FileSysBase {
public:
    enum Lookup { kLookupAnywhere, kLookupArchiveOnly };

    struct ThreadData {
        int mLastError = 0;
        int mLastErrorDetail = 1;
        FileSys_Directory* mpCurrentDirectory = nullptr;
    };

    FileSysBase();
    ~FileSysBase();
    FileSysBase(const FileSysBase&) = delete;
    FileSysBase& operator=(const FileSysBase&) = delete;

    // Null before start-up and after shutdown.
    [[nodiscard]] static FileSysBase* Get() { return spInstance; }

    // The search list
    void AddDirectory(FileSys_Directory& directory, bool atFront = true);
    void RemoveDirectoryA(FileSys_Directory& directory);
    [[nodiscard]] FileSys_Directory* FindDirectory(std::string_view path) const;
    // A holder below a listed directory becomes the current directory.
    [[nodiscard]] FileSys_Directory* FindFileDirectory(std::string_view name) const;

    // The well-known directories
    void SetDirectory(DirectoryIndex index, FileSys_Directory& directory);
    [[nodiscard]] FileSys_Directory* GetDirectory(DirectoryIndex index) const;
    [[nodiscard]] String GetDirectoryName(DirectoryIndex index) const;
    // Forgets them and the current directory.
    void ClearDirectories();

    // The calling thread's current directory
    bool SetCurrentDirectory(FileSys_Directory* directory);
    bool SetCurrentDirectory(DirectoryIndex index) { return SetCurrentDirectory(GetDirectory(index)); }
    bool SetCurrentDirectory(std::string_view path) { return SetCurrentDirectory(FindDirectory(path)); }
    [[nodiscard]] FileSys_Directory* GetCurrentDirectory() { return mThreadData.Get().mpCurrentDirectory; }
    [[nodiscard]] String GetCurrentDirectoryName();

    // A search in the current directory. An empty text ends it.
    String FindFirst(std::string_view mask);
    String FindFirstSubdirectory(std::string_view mask);
    String FindNext();

    // Reading and appending look for the bare name. Writing goes to the name's folder when that is
    // registered, and otherwise to the game data. The directory that was used becomes current.
    [[nodiscard]] FilePtr OpenFile(std::string_view name, FileMode mode, Lookup lookup = kLookupAnywhere);

    // Takes the C library's modes that begin with "r" or "wb".
    [[nodiscard]] FilePtr Fopen(std::string_view name, std::string_view mode);

    static bool CloseFile(FilePtr file) { return file && file->Close(); }

    // For the user's own files, which the user directory holds ahead of the game's data of the same name: the
    // bare name there, else along the search list.
    [[nodiscard]] FilePtr OpenUserFile(std::string_view name);

    // A whole file at once. Writing answers true only when all of it is safely stored.
    [[nodiscard]] std::optional<Bytes> ReadFile(std::string_view name);
    [[nodiscard]] bool WriteFile(std::string_view name, ByteSpan content);

    // These go to the directory that holds the name, and fail when there is none.
    [[nodiscard]] bool FileExists(std::string_view name) const { return FindFileDirectory(name) != nullptr; }
    // Whether a file of that very name is found. A star or a question mark would make FileExists a pattern,
    // which other files could match.
    [[nodiscard]] bool HasFileNamed(std::string_view name) const;
    // Whether writing the name would replace a file: its bare name in the directory that a write goes to,
    // which for a name with folders may be one that the search for the bare name does not reach.
    [[nodiscard]] bool WriteWouldReplace(std::string_view name);
    bool DeleteFile(std::string_view name);
    bool CopyFile(std::string_view source, std::string_view destination);
    [[nodiscard]] int GetFileAccess(std::string_view name) const;
    bool SetFileWriteable(std::string_view name, bool writeable);
    bool RequestFile(std::string_view name, int priority);

    // The directory of a path that ends with a backslash. What is missing below its nearest registered
    // ancestor is created, on disk and as directories. Null when there is no such ancestor, or a level cannot
    // be made.
    FileSys_Directory* CreateDirectoryTree(std::string_view path);

    // Creates the folders on the way to a file, on disk only.
    static void CreateParentDirectories(std::string_view path);

    // Copies a file to disk, if it is not empty and its first holder is a packed archive.
    bool ExtractFile(std::string_view name, std::string_view destinationPath);

    // True for a name with a folder or a drive. Also true for a bare name that is found, which is then
    // rewritten as a full path: pass a copy of anything that serves as a key.
    bool IsQualifiedPathName(String& name) const;

    // Listings of the whole search list, in lower case.
    void FindFiles(std::set<String>& names, std::string_view mask) const;
    void FindFilesOfType(std::set<String>& names, std::string_view extension) const;
    void CollectFilePaths(std::map<String, String>& paths, std::string_view mask) const;

    // The calling thread's last error of a removable medium. These are the medium's own codes, never errno
    // values.
    void RecordLastError(int code, int detail);
    [[nodiscard]] const ThreadData& GetLastError() { return mThreadData.Get(); }
    [[nodiscard]] bool IsMediaError();
    [[nodiscard]] bool IsUserStorageError() const { return false; }

private:
    friend FileSys_Directory;

    void ForgetDirectory(const FileSys_Directory& directory);
    [[nodiscard]] FileSys_Directory* ChooseDirectory(std::string_view name, FileMode mode);

    static inline FileSysBase* spInstance = nullptr;

    std::array<FileSys_Directory*, 4> mDirectories{};
    LinkedList<FileSys_Directory> mSearchList;
    ThreadLocalValue<ThreadData> mThreadData;
};

// For code that runs only between start-up and shutdown.
[[nodiscard]] inline FileSysBase& GetFileSystem() {
    return *FileSysBase::Get();
}

}  // namespace kestrune
