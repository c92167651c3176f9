#include "files/directory.h"

#include <algorithm>

#include "files/archive.h"
#include "files/file_system.h"
#include "files/zip_directory.h"

namespace kestrune {

String GetBareFileName(std::string_view path) {
    return String(path.substr(path.find_last_of("\\/") + 1));
}

FileSys_Directory::~FileSys_Directory() {
    if (FileSysBase* fileSystem = FileSysBase::Get()) fileSystem->ForgetDirectory(*this);
}

void FileSys_Directory::Init(std::string_view path, bool scanSubdirectories, Flags flags) {
    SetName(path);
    SetFlags(flags);
    if (scanSubdirectories) ScanSubdirectories();
}

String FileSys_Directory::BeginSearch(std::vector<String> results) {
    mSearchResults = std::move(results);
    std::ranges::reverse(mSearchResults);
    return FindNext();
}

String FileSys_Directory::FindNext() {
    if (IsDisabled() || mSearchResults.empty()) return {};
    String result = std::move(mSearchResults.back());
    mSearchResults.pop_back();
    return result;
}

void FileSys_Directory::AddChild(std::unique_ptr<FileSys_Directory> child, bool atFront) {
    mChildren.insert(atFront ? mChildren.begin() : mChildren.end(), std::move(child));
}

std::set<String> FileSys_Directory::GetChildNames() const {
    std::set<String> names;
    for (const auto& child : mChildren) names.insert(child->GetPath());
    return names;
}

void FileSys_Directory::ScanArchives() {
    MountOwnArchives();
    for (const auto& child : mChildren) child->ScanArchives();
}

void FileSys_Directory::MountOwnArchives() {
    const auto inByteOrder = [](std::vector<String> names) { return std::set(names.begin(), names.end()); };
    const auto mount = [&](auto directory, const String& name) {
        directory->SetFlags(GetMediaKind());
        directory->Open(name);
        AddChild(std::move(directory), true);
    };

    for (const String& name : inByteOrder(ListFiles("*.ksarch"))) {
        if (!FindDirectory(mName + name + '\\')) mount(std::make_unique<KSArchive>(), mName + name);
    }
    // A zip's directory finds the folders inside it, not itself, so its own children are asked for its path.
    const auto isMounted = [&](const String& path) {
        return std::ranges::any_of(mChildren,
                                   [&](const auto& child) { return child->GetPath().IsEqualNoCase(path); });
    };
    for (const String& name : inByteOrder(ListZipFiles())) {
        if (!isMounted(name + '\\')) mount(std::make_unique<DirectoryZip>(), name);
    }
}

FileSys_Directory* FileSys_Directory::FindDirectory(std::string_view path) {
    if (path.empty()) return nullptr;
    if (GetPath().IsEqualNoCase(path)) return this;
    for (const auto& child : mChildren) {
        if (FileSys_Directory* found = child->FindDirectory(path)) return found;
    }
    return nullptr;
}

FileSys_Directory* FileSys_Directory::FindFileDirectory(std::string_view name) {
    if (IsDisabled()) return nullptr;
    if (HasFile(name)) return this;
    for (const auto& child : mChildren) {
        if (FileSys_Directory* holder = child->FindFileDirectory(name)) {
            if (FileSysBase* fileSystem = FileSysBase::Get()) fileSystem->SetCurrentDirectory(holder);
            return holder;
        }
    }
    return nullptr;
}

bool FileSys_Directory::QualifyName(String& name) {
    const FileSys_Directory* holder = FindFileDirectory(name);
    if (holder) name = holder->GetPath() + name;
    return holder != nullptr;
}

void FileSys_Directory::CollectFileNames(std::set<String>& names, std::string_view mask) const {
    if (IsDisabled()) return;
    for (String& name : ListFiles(mask)) names.insert(name.ToLower().FileName());
    for (const auto& child : mChildren) child->CollectFileNames(names, mask);
}

void FileSys_Directory::CollectFilePaths(std::map<String, String>& paths, std::string_view mask) const {
    if (IsDisabled()) return;
    for (String& name : ListFiles(mask)) {
        name.ToLower();
        paths.emplace(name.FileName(), GetPath() + name);
    }
    for (const auto& child : mChildren) child->CollectFilePaths(paths, mask);
}

void FileSys_Directory::SetFlags(Flags flags) {
    flags.Set(kDirectoryDisabled, IsDisabled());
    mFlags = flags;
    for (const auto& child : mChildren) child->SetFlags(flags);
}

MediaKind FileSys_Directory::GetMediaKind() const {
    for (const MediaKind kind : {kMediaRetry, kMediaUserStorage, kMediaOther}) {
        if (mFlags.Has(kind)) return kind;
    }
    return kMediaDefault;
}

bool FileSys_Directory::ShouldRetry() const {
    FileSysBase* fileSystem = FileSysBase::Get();
    if (!fileSystem) return false;
    return IsMediaRetry() ? fileSystem->IsMediaError() : IsUserStorage() && fileSystem->IsUserStorageError();
}

void FileSys_Directory::SetDisabled(bool disabled, bool recursive, std::string_view namePart) {
    if (mName.ContainsNoCase(namePart)) mFlags.Set(kDirectoryDisabled, disabled);
    if (!recursive) return;
    for (const auto& child : mChildren) child->SetDisabled(disabled, true, namePart);
}

}  // namespace kestrune
