#include "audio/file_source.h"

#include "files/file_system.h"

namespace kestrune {

std::int64_t FileSource::Read(std::span<std::uint8_t> buffer) {
    const std::size_t count = std::min<std::size_t>(buffer.size(), INT32_MAX);
    return std::max(mpFile->Read(buffer.first(count)), 0);
}

bool FileSource::Seek(std::int64_t position) {
    if (position < 0 || position > mpFile->GetSize()) return false;
    return mpFile->Seek(static_cast<int>(position)) == position;
}

std::unique_ptr<platform::DataSource> OpenFileSource(std::string_view name) {
    FileSysBase* fileSystem = FileSysBase::Get();
    FilePtr file = fileSystem ? fileSystem->OpenFile(name, kFileModeRead) : nullptr;
    return file ? std::make_unique<FileSource>(std::move(file)) : nullptr;
}

}  // namespace kestrune
