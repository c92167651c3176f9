#include "files/archive.h"

#include <algorithm>

#include "core/console.h"
#include "core/memory/scratch_buffer.h"
#include "files/archive_file.h"
#include "files/disk_directory.h"
#include "files/disk_file.h"
#include "files/file_system.h"

namespace kestrune {
namespace {

using FileInfo = ArchiveHeader::FileInfo;

constexpr std::string_view kGlobalPrefix = "global";

// In the order in which they were opened.
constinit std::vector<std::shared_ptr<KSArchive>> gGlobalArchives;

bool PadUserArchive(FileInterface& file) {
    const int missing = KSArchive::kUserArchivePadSize - file.GetSize();
    if (missing < 0) Log("******** Archive is bigger than pad size!\n");
    return missing <= 0 || file.Write(Bytes(missing)) == missing;
}

bool Overlap(const FileInfo& a, const FileInfo& b) {
    return a.mOffset - b.mOffset < b.mSize && b.mOffset - a.mOffset < a.mSize;
}

}  // namespace

bool KSArchive::Open(std::string_view path) {
    // Unlike other directories, it keeps the case of its name: parents are chosen by it.
    mName = String(path);
    mGameDataPath = GetFileSystem().GetDirectoryName(DirectoryIndex::eGameData);

    FilePtr file;
    TryWithRetries(*this, [&] { return (file = GetFileSystem().OpenFile(path, kFileModeRead)) != nullptr; });
    if (!Mount(std::move(file))) return false;
    FindParent();
    return true;
}

bool KSArchive::Mount(FilePtr file) {
    std::optional<ArchiveHeader> header = file ? ArchiveHeader::Read(*file) : std::nullopt;
    if (!header) Log("Failed to open archive: \"{}\".\n", mName);

    const std::scoped_lock lock(mMutex);
    mpReader = header ? std::make_shared<ArchiveReader>(std::move(file), std::move(*header)) : nullptr;
    return mpReader != nullptr;
}

void KSArchive::FindParent() {
    Log("Looking for globals for {}\n", mName);
    for (const auto& global : gGlobalArchives) {
        const String suffix = global->mName.FileName().substr(kGlobalPrefix.size());
        Log("Checking global archive with suffix {}...\n", suffix);
        if (mName.FileName().Contains(suffix)) {
            Log("Match! Setting as parent...\n");
            mpParent = global;
            return;
        }
    }
}

std::shared_ptr<ArchiveReader> KSArchive::GetReader() const {
    const std::scoped_lock lock(mMutex);
    return mpReader;
}

const ArchiveHeader& KSArchive::GetHeader() const {
    static const ArchiveHeader empty;
    return mpReader ? mpReader->GetHeader() : empty;
}

bool KSArchive::HasFile(std::string_view name) const {
    const auto reader = GetReader();
    return !IsDisabled() && reader && reader->GetHeader().mEntries.contains(String(name).ToLower());
}

FilePtr KSArchive::OpenFile(std::string_view name, FileMode mode) {
    const auto reader = GetReader();
    if (IsDisabled() || !reader || mode == kFileModeWrite) return nullptr;
    if (const FileInfo* entry = reader->FindEntry(GetBareFileName(name).ToLower())) {
        return std::make_unique<KSArchive_File>(reader, *entry, name, GetMediaKind());
    }
    const auto parent = mpParent.lock();
    return parent ? parent->OpenFile(name, mode) : nullptr;
}

bool KSArchive::RequestFile(std::string_view name, int priority) {
    const auto reader = GetReader();
    const FileInfo* entry = reader ? reader->FindEntry(String(name).ToLower()) : nullptr;
    return entry && reader->RequestDataRange(entry->mOffset, entry->mSize, priority);
}

std::vector<String> KSArchive::ListFiles(std::string_view mask) const {
    std::vector<String> names;
    const auto reader = GetReader();
    if (IsDisabled() || !reader) return names;
    for (const auto& [name, info] : reader->GetHeader().mEntries) {
        if (WildcardMatch(name, mask)) names.push_back(name.LowerCopy());
    }
    if (const auto parent = mpParent.lock())
        std::ranges::move(parent->ListFiles(mask), std::back_inserter(names));
    return names;
}

FileSys_Directory* KSArchive::FindDirectory(std::string_view path) {
    if (IsDisabled()) return nullptr;
    const String wanted = String(path).ToLower();
    for (KSArchive* archive = this; archive; archive = archive->mpParent.lock().get()) {
        if (archive->GetPath().IsEqualNoCase(wanted)) return archive;
        const auto reader = archive->GetReader();
        const String& root = archive->mGameDataPath;
        if (reader && wanted.StartsWith(root) &&
            reader->GetHeader().mFolders.contains(wanted.substr(root.size())))
            return this;
    }
    return nullptr;
}

FileSys_Directory* KSArchive::FindFileDirectory(std::string_view name) {
    if (HasFile(name)) return this;
    const auto parent = mpParent.lock();
    return parent && !IsDisabled() ? parent->FindFileDirectory(name) : nullptr;
}

bool KSArchive::QualifyName(String& name) {
    const std::vector<String> matches = ListFiles(name);
    if (!matches.empty()) name = matches.front();
    return !matches.empty();
}

bool KSArchive::WriteArchive(const ArchiveHeader& header, FileInterface& source,
                             const ProgressCallback& progress) {
    return Rewrite(
        header, [&](int, WritableByteSpan buffer) { return source.Read(buffer); }, progress);
}

bool KSArchive::RemoveEntry(std::string_view name) {
    const auto reader = GetReader();
    if (!reader || reader->GetHeader().mDataMode == ArchiveHeader::eBlocks) return false;

    ArchiveHeader header = reader->GetHeader();
    const auto [first, last] = header.mEntries.equal_range(String(name).ToLower());
    if (first == last) return false;
    FileInfo gap = first->second;
    header.mEntries.erase(first);

    // Bytes that another entry shares must stay.
    if (std::ranges::any_of(header.mEntries, [&](const auto& entry) { return Overlap(entry.second, gap); }))
        gap.mSize = 0;
    for (auto& [other, info] : header.mEntries) {
        if (info.mOffset > gap.mOffset) info.mOffset -= gap.mSize;
    }

    const auto readAroundGap = [&](int offset, WritableByteSpan buffer) {
        if (offset >= gap.mOffset) return reader->ReadData(std::int64_t{offset} + gap.mSize, buffer);
        return reader->ReadData(offset,
                                buffer.first(std::min<std::size_t>(buffer.size(), gap.mOffset - offset)));
    };
    return Rewrite(header, readAroundGap, {});
}

bool KSArchive::Rewrite(const ArchiveHeader& header,
                        const std::function<int(int, WritableByteSpan)>& readData,
                        const ProgressCallback& progress) {
    // The file that was read, which the search order may have found in another folder than the one of mName.
    const auto reader = GetReader();
    if (reader && (reader->GetFile().IsInZip() || reader->GetFile().IsInPackedArchive())) return false;
    const String path = reader ? reader->GetFile().GetName() : mName;

    auto file = std::make_unique<FileWin32>();
    if (!file->Open(path, kFileModeWrite) || !header.WriteHeader(*file)) return false;

    const ScratchBuffer buffer;
    const int size = header.GetDataSize();
    for (int done = 0; done < size;) {
        const int count = readData(
            done, buffer.GetBytes().first(std::min<std::size_t>(ScratchBuffer::kDefaultSize, size - done)));
        if (count <= 0 || file->Write(buffer.GetBytes().first(count)) != count) return false;
        done += count;
        if (progress) progress(static_cast<float>(done) / size);
    }
    if ((mName.FileName() == "user.ksarch" && !PadUserArchive(*file)) || !file->Close()) return false;

    // The new file is in place whatever happens now. One that cannot be read again leaves the archive empty,
    // since the old reader would serve, and write out again, entries that the file no longer has.
    if (!file->Open(path, kFileModeRead, GetMediaKind())) file.reset();
    Mount(std::move(file));
    return true;
}

void KSArchive::ReleaseGlobalArchives() {
    gGlobalArchives.clear();
}

std::unique_ptr<FileSys_Directory> InitGlobalArchives(std::string_view folder) {
    const String path = String(folder).append("global\\");
    auto directory = std::make_unique<DirectoryWin32>(path, false, kMediaRetry);
    Log("InitGlobalArchives: path is {}\n", path);
    GetFileSystem().AddDirectory(*directory);

    const std::vector<String> names = directory->ListFiles("global*.ksarch");
    for (const String& name : names) {
        Log("Found global archive: {}\n", name);
        auto archive = std::make_shared<KSArchive>();
        archive->Open(directory->GetName() + name);
        gGlobalArchives.push_back(std::move(archive));
    }

    if (names.empty()) {
        Log("No global archives found\n");
        GetFileSystem().RemoveDirectoryA(*directory);
        return nullptr;
    }
    Log("Found global archives...adding global directory\n");
    return directory;
}

}  // namespace kestrune
