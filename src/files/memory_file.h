// File objects that never touch a disk.

#pragma once

#include "files/file_interface.h"

namespace kestrune {

// A file that grows as it is written. Seeks stop at its ends.
class FileMemory final : public FileInterface {
public:
    explicit FileMemory(Bytes content = {});

    // Frees the content.
    bool Close() override;

    int Seek(int offset, SeekOrigin origin = SeekOrigin::eStart) override;
    [[nodiscard]] int Tell() const override { return mPosition; }
    [[nodiscard]] int GetSize() const override { return static_cast<int>(mContent.size()); }
    int Read(WritableByteSpan buffer) override;
    int Write(ByteSpan data) override;

    [[nodiscard]] ByteSpan GetContent() const { return mContent; }

private:
    Bytes mContent;
    int mPosition = 0;
};

// A window of the caller's memory that stands for a part of a larger file. Transfers stop at its edges.
class FileInterface_MemBuffer final : public FileInterface {
public:
    // The window begins at that position of the file. The file's own position stays where it is.
    void SetBuffer(WritableByteSpan window, int baseOffset = 0);

    bool Close() override { return false; }
    int Seek(int offset, SeekOrigin origin = SeekOrigin::eStart) override;
    [[nodiscard]] int Tell() const override { return mPosition; }
    // The size of the larger file is not known.
    [[nodiscard]] int GetSize() const override { return 0; }
    int Read(WritableByteSpan buffer) override;
    int Write(ByteSpan data) override;

private:
    [[nodiscard]] WritableByteSpan GetRest() const;
    int Advance(std::size_t count);

    WritableByteSpan mWindow;
    int mBaseOffset = 0;
    int mPosition = 0;
};

// Stores nothing; its position counts the bytes written. For measuring what a writer would write.
class DummyFile final : public FileInterface {
public:
    int Seek(int /*offset*/, SeekOrigin /*origin*/ = SeekOrigin::eStart) override { return 0; }
    [[nodiscard]] int Tell() const override { return mByteCount; }
    [[nodiscard]] int GetSize() const override { return 0; }
    int Read(WritableByteSpan /*buffer*/) override { return 0; }
    int Write(ByteSpan data) override;

private:
    int mByteCount = 0;
};

}  // namespace kestrune
