// The engine's files as what the sound and movie decoders read, so that archives play like loose files.

#pragma once

#include "files/file_interface.h"
#include "platform/data_source.h"

namespace kestrune {

class FileSource final : public platform::DataSource {
public:
    explicit FileSource(FilePtr file) : mpFile(std::move(file)) {}

    std::int64_t Read(std::span<std::uint8_t> buffer) override;
    bool Seek(std::int64_t position) override;
    [[nodiscard]] std::int64_t Tell() const override { return mpFile->Tell(); }
    [[nodiscard]] std::int64_t GetSize() const override { return mpFile->GetSize(); }

private:
    FilePtr mpFile;
};

// A file of its own, found by its bare name; null when there is none. The file system is asked on the calling
// thread, so open sources on the main thread and hand them on.
[[nodiscard]] std::unique_ptr<platform::DataSource> OpenFileSource(std::string_view name);

}  // namespace kestrune
