#include "files/disk_file.h"

#include <algorithm>
#include <climits>

#include "core/console.h"
#include "files/file_system.h"
#include "platform/diagnostics.h"

namespace kestrune {
namespace {

using HostMode = platform::HostFile::Mode;

std::optional<HostMode> ToHostMode(FileMode mode) {
    switch (mode) {
    case kFileModeWrite:
        return HostMode::eReplace;
    case kFileModeRead:
        return HostMode::eRead;
    case kFileModeAppend:
        return HostMode::eAppend;
    }
    return std::nullopt;
}

}  // namespace

bool FileWin32::Open(std::string_view path, FileMode mode, Flags flags) {
    SetName(path);
    flags.Set(mode == kFileModeRead ? kFileRead : kFileWrite);
    SetFlags(flags);
    mPosition = 0;

    const std::optional<HostMode> hostMode = ToHostMode(mode);
    if (hostMode && TryWithRetries(*this, [&] { return mFile.Open(path, *hostMode); })) {
        if (mFile.GetSize() <= INT_MAX) {
            if (mode == kFileModeAppend) Seek(0, SeekOrigin::eEnd);
            return true;
        }
        // Positions are ints: the line below then names the size, not an error left by an earlier call.
        platform::SetFileTooLargeError();
    }

    mFile.Discard();
    Log("FileWin32::Open\n");
    LogWindowsError();
    Log(Channel::kFileSystem, "FileWin32::Open:Failed to open \"{}\"\n", path);
    return false;
}

bool FileWin32::Close() {
    mPosition = 0;
    return mFile.Close();
}

int FileWin32::Seek(int offset, SeekOrigin origin) {
    if (!mFile.IsOpen()) return 0;
    const std::int64_t target =
        origin == SeekOrigin::eEnd ? mFile.GetSize() + offset : GetSeekTarget(offset, origin);
    if (target < 0 || target > INT_MAX) return -1;
    return mPosition = static_cast<int>(target);
}

int FileWin32::GetSize() const {
    return static_cast<int>(std::min<std::int64_t>(mFile.GetSize(), INT_MAX));
}

int FileWin32::Read(WritableByteSpan buffer) {
    buffer = buffer.first(std::min<std::size_t>(buffer.size(), INT_MAX - mPosition));
    std::int64_t count = 0;
    if (!TryWithRetries(*this, [&] { return (count = mFile.Read(mPosition, buffer)) >= 0; })) return 0;
    mPosition += static_cast<int>(count);
    return static_cast<int>(count);
}

int FileWin32::Write(ByteSpan data) {
    // What would grow past the limit could never be opened again, so it must not replace anything.
    if (std::ssize(data) > INT_MAX - mPosition) mFile.Discard();
    const int count = static_cast<int>(mFile.Write(mPosition, data));
    mPosition += count;
    return count;
}

bool FileWin32::ShouldRetry() const {
    return IsMediaRetry() && FileSysBase::Get() && FileSysBase::Get()->IsMediaError();
}

}  // namespace kestrune
