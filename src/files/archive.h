// A packed archive as a directory. For a name that it lacks it asks its parent: the first global archive
// whose name, less "global", is part of its own, so that "global_pc.ksarch" stands behind "data_pc.ksarch".

#pragma once

#include "files/archive_format.h"
#include "files/directory.h"

namespace kestrune {

class ArchiveReader;

class KSArchive final : public FileSys_Directory {
public:
    // An archive named "user.ksarch" is written at this size.
    static constexpr int kUserArchivePadSize = 2097152;

    // The file is found by the path's bare name, through the search list. When it is missing or damaged, that
    // is reported and the archive stays empty.
    bool Open(std::string_view path);

    // Replaces the archive's file by a header and the data area that goes with it, which is read from the
    // source's position. On failure the old file stays, and stays mounted. A new file that cannot be read
    // again is reported, and the archive stays empty.
    bool WriteArchive(const ArchiveHeader& header, FileInterface& source,
                      const ProgressCallback& progress = {});

    // Rewrites the file without the first entry of that name. Refused for an archive in blocks.
    bool RemoveEntry(std::string_view name);

    [[nodiscard]] const ArchiveHeader& GetHeader() const;

    // Deletes the archives that InitGlobalArchives opened.
    static void ReleaseGlobalArchives();

    [[nodiscard]] String GetPath() const override { return mName + '\\'; }
    [[nodiscard]] bool HasFile(std::string_view name) const override;
    [[nodiscard]] FilePtr OpenFile(std::string_view name, FileMode mode) override;
    bool RequestFile(std::string_view name, int priority) override;
    bool DeleteFile(std::string_view name) override { return RemoveEntry(name); }
    [[nodiscard]] std::vector<String> ListFiles(std::string_view mask) const override;
    [[nodiscard]] FileSys_Directory* FindDirectory(std::string_view path) override;
    [[nodiscard]] FileSys_Directory* FindFileDirectory(std::string_view name) override;

    // An entry has no path: the name, which may be a mask, becomes that of the first entry that matches.
    bool QualifyName(String& name) override;
    void CollectFilePaths(std::map<String, String>&, std::string_view) const override {}

    // An archive has no children.
    void AddChild(std::unique_ptr<FileSys_Directory>, bool) override {}
    void ScanArchives() override {}

private:
    bool Mount(FilePtr file);
    void FindParent();
    bool Rewrite(const ArchiveHeader& header,
                 const std::function<int(int offset, WritableByteSpan)>& readData,
                 const ProgressCallback& progress);

    // A rewrite replaces the reader while other threads look names up.
    [[nodiscard]] std::shared_ptr<ArchiveReader> GetReader() const;

    mutable std::mutex mMutex;
    std::shared_ptr<ArchiveReader> mpReader;
    std::weak_ptr<KSArchive> mpParent;
    String mGameDataPath;
};

// Opens every "global\global*.ksarch" under the folder, for archives that are mounted later to take as
// parents. Answers the directory that holds them, which is on the search list; or null when there are none.
[[nodiscard]] std::unique_ptr<FileSys_Directory> InitGlobalArchives(std::string_view folder);

}  // namespace kestrune
