// An open file on disk, and the one way in which the engine replaces a file: the new one is written beside
// the old, flushed to disk and renamed. Until Close has answered true, the old file is untouched. The first
// replacement in a folder removes the replacements there that engines which were stopped while writing left
// behind; one that a running engine writes is never touched.

#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrune::platform {

// Whether a file of the name is a replacement that a writer puts beside the file that it replaces.
[[nodiscard]] bool IsReplacementName(std::string_view name);

// A failure leaves its cause as the thread's last system error.
class HostFile {
public:
    enum class Mode { eRead, eReplace, eAppend };

    HostFile() = default;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    ~HostFile() { Discard(); }

    // Refuses anything but a regular file, and refuses to change a read-only one.
    bool Open(std::string_view path, Mode mode);
    [[nodiscard]] bool IsOpen() const { return mDescriptor >= 0; }

    // False when anything written since Open did not reach the disk; a replacement is then dropped.
    bool Close();

    // Closes the file, and drops a replacement.
    void Discard();

    // -1 on failure.
    [[nodiscard]] std::int64_t GetSize() const;

    // These answer the number of bytes moved. Read answers -1 when it fails before the first.
    std::int64_t Read(std::int64_t position, std::span<std::uint8_t> buffer) const;
    std::int64_t Write(std::int64_t position, std::span<const std::uint8_t> data);

private:
    bool OpenRegularFile(const std::string& hostPath);
    bool OpenReplacement(const std::string& hostPath);
    bool CommitReplacement();

    int mDescriptor = -1;
    bool mbWriting = false;
    int mWriteError = 0;
    std::string mReplacementPath;
    std::string mTargetPath;
};

}  // namespace kestrune::platform
