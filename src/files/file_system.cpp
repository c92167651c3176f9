#include "files/file_system.h"

#include <algorithm>

#include "core/console.h"
#include "files/disk_file.h"
#include "platform/disk.h"

namespace kestrune {
namespace {

constexpr std::string_view kDirectoryLabels[] = {"User", "Project", "Game Data", "Tool"};

// Path not found, invalid handle, bad unit, drive not ready, read fault, wrong disk, open failed.
constexpr int kMediaErrors[] = {3, 6, 20, 21, 30, 34, 110};

String PathOf(const FileSys_Directory* directory) {
    return directory ? directory->GetPath() : String();
}

}  // namespace

FileSysBase::FileSysBase() {
    spInstance = this;
}

FileSysBase::~FileSysBase() {
    spInstance = nullptr;
}

void FileSysBase::AddDirectory(FileSys_Directory& directory, bool atFront) {
    mSearchList.Insert(atFront ? mSearchList.GetHead() : nullptr, &directory);
}

void FileSysBase::RemoveDirectoryA(FileSys_Directory& directory) {
    Log(Channel::kFileSystem.AtLevel(1), "FileSysBase::RemoveDirectoryA: Removing -: {}\n",
        directory.GetPath());
    mSearchList.Remove(&directory);
}

FileSys_Directory* FileSysBase::FindDirectory(std::string_view path) const {
    const String wanted = String(path).ReplaceForwardSlashes();
    for (FileSys_Directory& directory : mSearchList) {
        if (FileSys_Directory* found = directory.FindDirectory(wanted)) return found;
    }
    return nullptr;
}

FileSys_Directory* FileSysBase::FindFileDirectory(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (FileSys_Directory& directory : mSearchList) {
        if (FileSys_Directory* holder = directory.FindFileDirectory(name)) return holder;
    }
    return nullptr;
}

void FileSysBase::SetDirectory(DirectoryIndex index, FileSys_Directory& directory) {
    const auto slot = static_cast<std::size_t>(index);
    if (slot >= mDirectories.size()) return;
    mDirectories[slot] = &directory;
    Log(Channel::kNone.AtLevel(1), "{} directory is: {}\n", kDirectoryLabels[slot], directory.GetPath());
}

FileSys_Directory* FileSysBase::GetDirectory(DirectoryIndex index) const {
    const auto slot = static_cast<std::size_t>(index);
    return slot < mDirectories.size() ? mDirectories[slot] : nullptr;
}

String FileSysBase::GetDirectoryName(DirectoryIndex index) const {
    return PathOf(GetDirectory(index));
}

void FileSysBase::ClearDirectories() {
    mDirectories = {};
    mThreadData.Get().mpCurrentDirectory = nullptr;
}

void FileSysBase::ForgetDirectory(const FileSys_Directory& directory) {
    std::ranges::replace(mDirectories, &directory, nullptr);
    const bool wasCurrent = GetCurrentDirectory() == &directory;
    mThreadData.ForEach([&](ThreadData& data) {
        if (data.mpCurrentDirectory == &directory) data.mpCurrentDirectory = nullptr;
    });
    if (wasCurrent) SetCurrentDirectory(DirectoryIndex::eGameData);
}

bool FileSysBase::SetCurrentDirectory(FileSys_Directory* directory) {
    if (!directory || !directory->Activate()) return false;
    mThreadData.Get().mpCurrentDirectory = directory;
    return true;
}

String FileSysBase::GetCurrentDirectoryName() {
    return PathOf(GetCurrentDirectory());
}

String FileSysBase::FindFirst(std::string_view mask) {
    FileSys_Directory* current = GetCurrentDirectory();
    return current ? current->FindFirstFile(mask) : String();
}

String FileSysBase::FindFirstSubdirectory(std::string_view mask) {
    FileSys_Directory* current = GetCurrentDirectory();
    return current ? current->FindFirstSubdirectory(mask) : String();
}

String FileSysBase::FindNext() {
    FileSys_Directory* current = GetCurrentDirectory();
    return current ? current->FindNext() : String();
}

FileSys_Directory* FileSysBase::ChooseDirectory(std::string_view name, FileMode mode) {
    if (mode != kFileModeWrite) return FindFileDirectory(GetBareFileName(name));
    if (!SetCurrentDirectory(String(name).Directory())) SetCurrentDirectory(DirectoryIndex::eGameData);
    return GetCurrentDirectory();
}

bool FileSysBase::WriteWouldReplace(std::string_view name) {
    FileSys_Directory* directory = ChooseDirectory(name, kFileModeWrite);
    return directory && directory->HasFile(GetBareFileName(name));
}

FilePtr FileSysBase::OpenFile(std::string_view name, FileMode mode, Lookup lookup) {
    FileSys_Directory* directory = ChooseDirectory(name, mode);
    if (!directory) return nullptr;
    const bool needsArchive = lookup == kLookupArchiveOnly && mode != kFileModeWrite;
    if (needsArchive && !directory->GetName().Extension().IsEqualNoCase("ksarch")) return nullptr;

    FilePtr file = directory->OpenFile(name, mode);
    if (file) SetCurrentDirectory(directory);
    return file;
}

FilePtr FileSysBase::Fopen(std::string_view name, std::string_view mode) {
    if (mode.starts_with("r")) return OpenFile(name, kFileModeRead);
    return mode.starts_with("wb") ? OpenFile(name, kFileModeWrite) : nullptr;
}

FilePtr FileSysBase::OpenUserFile(std::string_view name) {
    FileSys_Directory* user = GetDirectory(DirectoryIndex::eUser);
    const String bare = GetBareFileName(name);
    if (user && user->HasFile(bare)) {
        if (FilePtr file = user->OpenFile(bare, kFileModeRead)) return file;
    }
    return OpenFile(bare, kFileModeRead);
}

std::optional<Bytes> FileSysBase::ReadFile(std::string_view name) {
    const FilePtr file = OpenFile(name, kFileModeRead);
    return file ? file->ReadExactly(file->GetSize()) : std::nullopt;
}

bool FileSysBase::WriteFile(std::string_view name, ByteSpan content) {
    const FilePtr file = OpenFile(name, kFileModeWrite);
    return file && file->Write(content) == std::ssize(content) && file->Close();
}

bool FileSysBase::HasFileNamed(std::string_view name) const {
    if (name.find_first_of("*?") == name.npos) return FileExists(name);
    std::set<String> names;
    FindFiles(names, name);
    return names.contains(GetBareFileName(String(name).ToLower()));
}

bool FileSysBase::DeleteFile(std::string_view name) {
    FileSys_Directory* holder = FindFileDirectory(name);
    return holder && holder->DeleteFile(name);
}

bool FileSysBase::CopyFile(std::string_view source, std::string_view destination) {
    FileSys_Directory* holder = FindFileDirectory(source);
    return holder && holder->CopyFile(source, destination);
}

int FileSysBase::GetFileAccess(std::string_view name) const {
    const FileSys_Directory* holder = FindFileDirectory(name);
    return holder ? holder->GetFileAccess(name) : 0;
}

bool FileSysBase::SetFileWriteable(std::string_view name, bool writeable) {
    FileSys_Directory* holder = FindFileDirectory(name);
    return holder && holder->SetFileAccess(name, writeable ? kAccessWrite : 0);
}

bool FileSysBase::RequestFile(std::string_view name, int priority) {
    FileSys_Directory* holder = FindFileDirectory(name);
    return holder && holder->RequestFile(name, priority);
}

FileSys_Directory* FileSysBase::CreateDirectoryTree(std::string_view path) {
    std::vector<String> missing;
    String folder = String(path).ReplaceForwardSlashes();
    FileSys_Directory* directory = FindDirectory(folder);
    while (!directory && folder.size() > 1) {
        if (folder.EndsWith("\\")) folder.pop_back();
        missing.push_back(folder.FileName());
        folder = folder.Directory();
        directory = FindDirectory(folder);
    }
    for (; directory && !missing.empty(); missing.pop_back())
        directory = directory->CreateSubdirectory(missing.back());
    return directory;
}

void FileSysBase::CreateParentDirectories(std::string_view path) {
    for (std::size_t end = 0; (end = path.find_first_of("\\/", end)) != path.npos;) {
        platform::MakeFolder(path.substr(0, ++end));
    }
}

bool FileSysBase::ExtractFile(std::string_view name, std::string_view destinationPath) {
    const FilePtr source = OpenFile(name, kFileModeRead, kLookupArchiveOnly);
    if (!source || source->GetSize() < 1) return false;
    CreateParentDirectories(destinationPath);
    FileWin32 destination;
    return destination.Open(destinationPath, kFileModeWrite) && source->CopyTo(destination) &&
           destination.Close();
}

bool FileSysBase::IsQualifiedPathName(String& name) const {
    if (name.empty()) return false;
    if (name.find('\\') < name.find(';') || (name.size() > 2 && name[1] == ':')) return true;
    return std::ranges::any_of(mSearchList,
                               [&](FileSys_Directory& directory) { return directory.QualifyName(name); });
}

void FileSysBase::FindFiles(std::set<String>& names, std::string_view mask) const {
    for (const FileSys_Directory& directory : mSearchList) directory.CollectFileNames(names, mask);
}

void FileSysBase::FindFilesOfType(std::set<String>& names, std::string_view extension) const {
    FindFiles(names, String("*.").append(extension));
}

void FileSysBase::CollectFilePaths(std::map<String, String>& paths, std::string_view mask) const {
    for (const FileSys_Directory& directory : mSearchList) directory.CollectFilePaths(paths, mask);
}

void FileSysBase::RecordLastError(int code, int detail) {
    ThreadData& data = mThreadData.Get();
    data.mLastError = code;
    data.mLastErrorDetail = detail;
}

bool FileSysBase::IsMediaError() {
    return std::ranges::count(kMediaErrors, GetLastError().mLastError) != 0;
}

}  // namespace kestrune
