#pragma once

#include "files/directory.h"
#include "platform/zip_reader.h"

namespace kestrune {

class ZipReaderPool;

// A zip file as a read-only directory. Its entries go by their bare names, and of two with one name the later
// wins. Up to eight can be open at a time.
class DirectoryZip final : public FileSys_Directory {
public:
    // The file is found through the search list. When it is missing or damaged, that is reported and the
    // directory stays empty.
    bool Open(std::string_view zipName);

    [[nodiscard]] bool HasFile(std::string_view name) const override;
    [[nodiscard]] FilePtr OpenFile(std::string_view name, FileMode mode) override;
    [[nodiscard]] std::vector<String> ListFiles(std::string_view mask) const override;
    [[nodiscard]] FileSys_Directory* FindDirectory(std::string_view path) override;

    // Only one level deep: a zip file can name itself as an entry.
    void ScanArchives() override { MountOwnArchives(); }

    // An entry has no path.
    bool QualifyName(String&) override { return false; }
    void CollectFilePaths(std::map<String, String>&, std::string_view) const override {}

private:
    // Of entries with the same bytes, many that point at one zip file say, only the first: each mount reads
    // the zip file's directory, a compressed one from its start for each step back.
    [[nodiscard]] std::vector<String> ListZipFiles() const override;

    std::shared_ptr<ZipReaderPool> mpReaders;
    std::map<String, platform::ZipReader::Entry> mEntries;
    std::set<String> mFolders;
};

}  // namespace kestrune
