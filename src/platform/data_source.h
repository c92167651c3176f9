// What the sound and movie decoders read from. The engine's files implement it, so that whatever a file lies
// in, loose on disk, in a packed archive or in a zip file, plays the same. A source is used by one thread at
// a time; a decoder owns its source.

#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kestrune::platform {

class DataSource {
public:
    virtual ~DataSource() = default;

    // The number of bytes moved; 0 at the end.
    virtual std::int64_t Read(std::span<std::uint8_t> buffer) = 0;
    // False when the position lies outside the data.
    virtual bool Seek(std::int64_t position) = 0;
    [[nodiscard]] virtual std::int64_t Tell() const = 0;
    [[nodiscard]] virtual std::int64_t GetSize() const = 0;
};

// Bytes held in memory.
class MemorySource final : public DataSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes)) {}

    std::int64_t Read(std::span<std::uint8_t> buffer) override;
    bool Seek(std::int64_t position) override;
    [[nodiscard]] std::int64_t Tell() const override { return mPosition; }
    [[nodiscard]] std::int64_t GetSize() const override { return static_cast<std::int64_t>(mBytes.size()); }

private:
    std::vector<std::uint8_t> mBytes;
    std::int64_t mPosition = 0;
};

// A window of another source, which it owns: [offset, offset + size).
class SourceRange final : public DataSource {
public:
    SourceRange(std::unique_ptr<DataSource> source, std::int64_t offset, std::int64_t size);

    std::int64_t Read(std::span<std::uint8_t> buffer) override;
    bool Seek(std::int64_t position) override;
    [[nodiscard]] std::int64_t Tell() const override { return mPosition; }
    [[nodiscard]] std::int64_t GetSize() const override { return mSize; }

private:
    std::unique_ptr<DataSource> mpSource;
    std::int64_t mOffset;
    std::int64_t mSize;
    std::int64_t mPosition = 0;
};

}  // namespace kestrune::platform
