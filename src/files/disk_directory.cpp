#include "files/disk_directory.h"

#include "core/console.h"
#include "files/disk_file.h"
#include "platform/disk.h"
#include "platform/host_file.h"
#include "platform/path.h"

namespace kestrune {
namespace {

using platform::FolderEntry;

String FolderOf(const String& pattern) {
    return pattern.substr(0, pattern.size() - GetBareFileName(pattern).size());
}

// The pattern is a folder followed by a mask. The replacements of writes under way, or of writers that
// stopped, are the engine's own, and no file of the game's.
std::vector<FolderEntry> FindEntries(const String& pattern) {
    const String mask = GetBareFileName(pattern);
    std::vector<FolderEntry> entries = platform::ListFolder(FolderOf(pattern));
    std::erase_if(entries, [&](const FolderEntry& entry) {
        return !MatchesFileMask(entry.mName, mask) || platform::IsReplacementName(entry.mName);
    });
    return entries;
}

}  // namespace

bool MatchesFileMask(std::string_view name, std::string_view mask) {
    if (WildcardMatch(name, mask)) return true;
    if (mask.ends_with(".*")) return WildcardMatch(name, mask.substr(0, mask.size() - 2));
    return mask.ends_with('.') && name.find('.') == name.npos &&
           WildcardMatch(name, mask.substr(0, mask.size() - 1));
}

bool DirectoryWin32::Activate() {
    return platform::SetWorkingFolder(mName);
}

bool DirectoryWin32::HasFile(std::string_view name) const {
    if (name.empty() || IsDisabled() || platform::LeavesFolder(name)) return false;
    const bool isMask = name.find_first_of("*?") != name.npos;
    return isMask ? !FindEntries(PathOf(name)).empty() : platform::PathExists(PathOf(name));
}

FilePtr DirectoryWin32::OpenFile(std::string_view name, FileMode mode) {
    auto file = std::make_unique<FileWin32>();
    if (IsDisabled() || !file->Open(PathOf(GetBareFileName(name)), mode, GetMediaKind())) return nullptr;
    return file;
}

bool DirectoryWin32::CopyFile(std::string_view source, std::string_view destination) {
    FileWin32 from, to;
    const bool copied = !platform::LeavesFolder(destination) && from.Open(PathOf(source), kFileModeRead) &&
                        to.Open(PathOf(destination), kFileModeWrite) && from.CopyTo(to) && to.Close();
    if (!copied) Log(Channel::kFileSystem, "Failed to copy file: {}\n", source);
    return copied;
}

bool DirectoryWin32::DeleteFile(std::string_view name) {
    const bool deleted = platform::RemoveFile(PathOf(name));
    if (!deleted) Log(Channel::kFileSystem, "Unable to delete file: {}\n", PathOf(name));
    return deleted;
}

void DirectoryWin32::DeleteContents() {
    mChildren.clear();
    if (!platform::EmptyFolder(mName)) LogWindowsError();
    platform::MakeFolder(mName);
}

int DirectoryWin32::GetFileAccess(std::string_view name) const {
    const String path = PathOf(name);
    return (platform::IsWritable(path) ? kAccessWrite : 0) | (platform::IsReadable(path) ? kAccessRead : 0);
}

bool DirectoryWin32::SetFileAccess(std::string_view name, int access) {
    return platform::SetWritable(PathOf(name), access & kAccessWrite);
}

std::vector<String> DirectoryWin32::ListFiles(std::string_view mask) const {
    std::vector<String> names;
    if (IsDisabled()) return names;
    const String pattern(mask);
    for (FolderEntry& entry : FindEntries(pattern.HasPathSeparator() ? pattern : PathOf(mask))) {
        if (!entry.mbFolder) names.push_back(std::move(entry.mName));
    }
    return names;
}

std::vector<String> DirectoryWin32::ListSubdirectories(std::string_view mask) const {
    std::vector<String> paths;
    if (IsDisabled()) return paths;
    const String pattern = PathOf(mask);
    for (const FolderEntry& entry : FindEntries(pattern)) {
        if (entry.mbFolder && !entry.mName.starts_with('.'))
            paths.push_back(FolderOf(pattern) + entry.mName + '\\');
    }
    return paths;
}

void DirectoryWin32::ScanSubdirectories() {
    std::set<String> paths;
    for (String& path : ListSubdirectories("*.*")) {
        // A backslash in a host name would make the path mean another folder, perhaps this very one.
        const bool isChild = path.find('\\', mName.size()) == path.size() - 1;
        if (isChild && !platform::IsFolderCycle(path)) paths.insert(path.ToLower());
    }
    for (const String& path : paths) AddChild(std::make_unique<DirectoryWin32>(path, true, mFlags), false);
}

FileSys_Directory* DirectoryWin32::CreateSubdirectory(std::string_view name) {
    if (platform::LeavesFolder(name)) return nullptr;
    const String path = PathOf(name) + '\\';
    const bool exists = platform::MakeFolder(path);
    if (FileSys_Directory* known = FindDirectory(path)) return known;
    if (!exists || IsDisabled()) return nullptr;

    AddChild(std::make_unique<DirectoryWin32>(path, true, GetMediaKind()), false);
    return mChildren.back().get();
}

}  // namespace kestrune
