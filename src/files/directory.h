// A directory is anything that files can be found in. It owns its children, so one directory on the search
// list stands for a whole tree: itself first, then each child in order, depth first.

#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/linked_list.h"
#include "files/file_interface.h"

namespace kestrune {

// What follows the last separator of either kind. Unlike String::FileName, it can never lead out of a folder.
[[nodiscard]] String GetBareFileName(std::string_view path);

enum FileAccess { kAccessWrite = 1, kAccessRead = 2 };

// The defaults are those of a read-only kind. A disabled directory finds, lists and opens nothing.
class FileSys_Directory : public ListNode<FileSys_Directory> {
public:
    static constexpr std::uint32_t kDirectoryDisabled = 0x8;

    FileSys_Directory() = default;
    FileSys_Directory(const FileSys_Directory&) = delete;
    FileSys_Directory& operator=(const FileSys_Directory&) = delete;
    virtual ~FileSys_Directory();

    void Init(std::string_view path, bool scanSubdirectories, Flags flags = {});

    // In lower case. A folder's name is its path.
    [[nodiscard]] const String& GetName() const { return mName; }
    void SetName(std::string_view name) { mName = String(name).ToLower(); }

    // What stands before the name of a file in here, with its trailing backslash.
    [[nodiscard]] virtual String GetPath() const { return mName; }

    // Called as it becomes the current directory; false refuses that.
    virtual bool Activate() { return true; }

    // Files of this directory itself
    [[nodiscard]] virtual bool HasFile(std::string_view name) const = 0;
    [[nodiscard]] virtual FilePtr OpenFile(std::string_view name, FileMode mode) = 0;
    virtual bool RequestFile(std::string_view /*name*/, int /*priority*/) { return false; }
    virtual bool CopyFile(std::string_view /*source*/, std::string_view /*destination*/) { return false; }
    virtual bool DeleteFile(std::string_view /*name*/) { return false; }
    virtual void DeleteContents() {}
    // A combination of FileAccess bits.
    [[nodiscard]] virtual int GetFileAccess(std::string_view /*name*/) const { return kAccessRead; }
    virtual bool SetFileAccess(std::string_view /*name*/, int /*access*/) { return false; }
    [[nodiscard]] bool HasAvailableSpace() const { return true; }

    // Bare names of files, and full paths of folders.
    [[nodiscard]] virtual std::vector<String> ListFiles(std::string_view mask) const = 0;
    [[nodiscard]] virtual std::vector<String> ListSubdirectories(std::string_view /*mask*/) const {
        return {};
    }

    // The same one by one, for scripts: an empty text ends the search. A directory runs one search at a time.
    String FindFirstFile(std::string_view mask) { return BeginSearch(ListFiles(mask)); }
    String FindFirstSubdirectory(std::string_view mask) { return BeginSearch(ListSubdirectories(mask)); }
    String FindNext();
    void EndSearch() { mSearchResults.clear(); }

    // The tree
    virtual void AddChild(std::unique_ptr<FileSys_Directory> child, bool atFront);
    [[nodiscard]] std::set<String> GetChildNames() const;
    // Null beyond the last child.
    [[nodiscard]] FileSys_Directory* GetChild(std::size_t index) const {
        return index < mChildren.size() ? mChildren[index].get() : nullptr;
    }
    virtual void ScanSubdirectories() {}

    // Mounts the packed archives and zip files of the whole tree, which must be on the search list. A folder
    // is then searched in this order: loose files, zip files and then archives from last name to first,
    // subfolders.
    virtual void ScanArchives();

    virtual FileSys_Directory* CreateSubdirectory(std::string_view /*name*/) { return nullptr; }

    // The directory of this tree that has the path, in any case.
    [[nodiscard]] virtual FileSys_Directory* FindDirectory(std::string_view path);

    // The first directory of this tree that holds the file. A descendant that does also becomes current.
    [[nodiscard]] virtual FileSys_Directory* FindFileDirectory(std::string_view name);

    // Puts the path of the file's holder in front of the name.
    virtual bool QualifyName(String& name);

    // Add the tree's matching files, in lower case. The first directory to report a name keeps it.
    virtual void CollectFileNames(std::set<String>& names, std::string_view mask) const;
    virtual void CollectFilePaths(std::map<String, String>& paths, std::string_view mask) const;

    // Sets the media flags of the whole tree.
    void SetFlags(Flags flags);
    [[nodiscard]] MediaKind GetMediaKind() const;
    [[nodiscard]] bool IsMediaRetry() const { return mFlags.Has(kMediaRetry); }
    [[nodiscard]] bool IsUserStorage() const { return mFlags.Has(kMediaUserStorage); }
    [[nodiscard]] bool IsOtherMedia() const { return mFlags.Has(kMediaOther); }
    [[nodiscard]] bool ShouldRetry() const;

    // Applies to each directory whose name contains `namePart`, in any case.
    void SetDisabled(bool disabled, bool recursive, std::string_view namePart = {});
    [[nodiscard]] bool IsDisabled() const { return mFlags.Has(kDirectoryDisabled); }

protected:
    void MountOwnArchives();
    // The zip files among its own files that MountOwnArchives mounts.
    [[nodiscard]] virtual std::vector<String> ListZipFiles() const { return ListFiles("*.zip"); }

    std::vector<std::unique_ptr<FileSys_Directory>> mChildren;
    Flags mFlags;
    String mName;

private:
    String BeginSearch(std::vector<String> results);

    // The next one is at the back.
    std::vector<String> mSearchResults;
};

}  // namespace kestrune
