#pragma once

#include "files/file_interface.h"
#include "platform/host_file.h"

namespace kestrune {

// A file on disk. One that is opened with kFileModeWrite replaces the old file only when Close succeeds.
class FileWin32 final : public FileInterface {
public:
    // Reports a failure on the console.
    bool Open(std::string_view path, FileMode mode, Flags flags = kMediaDefault);
    bool Close() override;

    // A position before the start is refused with -1, and nothing moves.
    int Seek(int offset, SeekOrigin origin = SeekOrigin::eStart) override;
    [[nodiscard]] int Tell() const override { return mPosition; }
    [[nodiscard]] int GetSize() const override;

    int Read(WritableByteSpan buffer) override;
    int Write(ByteSpan data) override;

    [[nodiscard]] bool ShouldRetry() const override;

private:
    platform::HostFile mFile;
    int mPosition = 0;
};

}  // namespace kestrune
