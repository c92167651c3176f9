#include "meta/meta_stream.h"

#include <algorithm>

#include "core/console.h"
#include "files/file_system.h"
#include "meta/describe.h"
#include "meta/stream_cipher.h"
#include "meta/type_names.h"

namespace kestrune {
namespace {

constexpr std::uint32_t kMaxVersionCount = 1000;
// As many pointers of no bytes as ever fit, and fewer of what takes more memory.
constexpr std::int64_t kEmptyElementLeastMemory = 8;
constexpr std::int64_t kMaxEmptyElementMemory = (std::int64_t{1} << 24) * kEmptyElementLeastMemory;
constexpr std::size_t kMagicSize = sizeof(std::uint32_t);
constexpr std::size_t kBlockHeaderSize = sizeof(std::uint32_t);
constexpr std::uint32_t kPlainMagic = 0x4D545245;  // "ERTM"

// The latest first. Loads nest, so this tells which files asked for a missing one.
thread_local LinkedList<MetaStream> tOpenReadStreams;

Symbol ResolveStoredTypeName(const String& name) {
    if (const MetaClassDescription* type = Meta::FindTypeByStoredName(name)) return type->GetTypeSymbol();
    const String lastTried = Meta::ApplyTypeRenames(Meta::NormalizeTypeName(name));
    Log(Channel::kNone.AtLevel(2), "Warning! Didn't find meta class desription for \"{}\"\n", lastTried);
    return lastTried;
}

}  // namespace

bool MetaStream::Open(std::string_view name, Mode mode, int offset, int end) {
    Reset(name, mode);
    return mode == eRead ? OpenForReading(offset, end) : OpenForWriting(name);
}

bool MetaStream::OpenMemory(Bytes file, std::string_view name) {
    Reset(name, eRead);
    return ReadHeader(std::move(file));
}

void MetaStream::OpenMemoryForWriting() {
    Reset({}, eWrite);
}

void MetaStream::Reset(std::string_view name, Mode mode) {
    Close();
    mVersionTable.clear();
    mLayouts.clear();
    mFileName = GetBareFileName(name);
    mDirectoryName.clear();
    mMode = mode;
    mEmptyElementMemory = 0;
    mbFailed = false;
    mbPlainForm = false;
    mFileOffset = 0;
}

bool MetaStream::OpenForReading(int offset, int end) {
    const FilePtr file = FileSysBase::Get() ? GetFileSystem().OpenFile(mFileName, kFileModeRead) : nullptr;
    if (!file) {
        Log("MetaStream::Open: Unable to open \"{}\".\n", mFileName);
        for (const MetaStream& stream : tOpenReadStreams) Log("  Reading \"{}\".\n", stream.mFileName);
        return false;
    }
    mDirectoryName = GetFileSystem().GetCurrentDirectoryName();

    offset = std::max(offset, 0);
    mFileOffset = offset;
    file->Seek(offset);
    std::optional<Bytes> bytes = file->ReadExactly(std::clamp(end, 0, std::max(file->GetSize(), 0)) - offset);
    return Require(bytes.has_value(), "The file cannot be read.") && ReadHeader(std::move(*bytes));
}

bool MetaStream::ReadHeader(Bytes file) {
    const StreamForm* form =
        file.size() >= kMagicSize ? StreamForm::Find(LoadBytes<std::uint32_t>(file.data())) : nullptr;
    if (!form) {
        Log(Channel::kFileSystem, "MetaStream::Open: \"{}{}\" is not a meta stream file.\n", mDirectoryName,
            mFileName);
        mbFailed = true;
        return false;
    }

    form->Decipher(std::span(file).subspan(kMagicSize));
    mbPlainForm = form->mBlockSize == 0;
    mData = std::move(file);
    mPosition = kMagicSize;
    mLimit = mData.size();
    tOpenReadStreams.PushFront(this);

    ReadVersionTable(form->mbNamesTypesByText);
    return !mbFailed;
}

void MetaStream::ReadVersionTable(bool namesTypesByText) {
    std::uint32_t count = 0;
    SerializeRaw(count);
    Require(count <= kMaxVersionCount, "The version table is too long.");

    while (mVersionTable.size() < count && !mbFailed) {
        MetaVersionInfo& entry = mVersionTable.emplace_back();
        if (namesTypesByText) {
            String name;
            SerializeString(name);
            entry.mTypeSymbol = ResolveStoredTypeName(name);
        } else {
            SerializeRaw(entry.mTypeSymbol);
        }
        SerializeRaw(entry.mVersionCrc);
    }
}

// A qualified name begins with a drive or a backslash. Any other is written in the game's data, the scripts'
// home: a bare name there, and one with a folder in that folder of it, unless the folder is known as it
// stands.
bool MetaStream::OpenForWriting(std::string_view name) {
    FileSysBase* fileSystem = FileSysBase::Get();
    if (!fileSystem) {
        mbFailed = true;
        return false;
    }
    const String folder = String(name).Directory();
    const bool qualified = name.size() > 1 && (name[1] == ':' || name[1] == '\\');
    if (!qualified)
        Log("MetaStreams open for write should have a qualified path name! Saving to home directory.\n");
    const String home = fileSystem->GetDirectoryName(DirectoryIndex::eGameData);
    const bool found = (!folder.empty() && fileSystem->SetCurrentDirectory(folder)) ||
                       (!qualified && fileSystem->SetCurrentDirectory(home + folder));
    // Several writers answer nothing, and the preferences are written at the end without a caller who could
    // tell the player, so the console is.
    if (!found) {
        Log(Channel::kFileSystem, "MetaStream::Open: No folder to write \"{}\" in.\n", name);
        mbFailed = true;
        return false;
    }
    mDirectoryName = fileSystem->GetCurrentDirectoryName();
    mbFileToStore = true;
    return true;
}

bool MetaStream::Close() {
    if (mbFileToStore) {
        const Bytes file = CloseToMemory();
        mbFailed = mbFailed || !StoreFile(file);
    }
    Discard();
    return IsReading() || !mbFailed;
}

Bytes MetaStream::CloseToMemory() {
    Bytes file;
    if (IsWriting() && !mbFailed) {
        const StreamForm& form = mbPlainForm ? *StreamForm::Find(kPlainMagic) : StreamForm::GetCurrent();
        Append(file, BytesOf(form.mMagic));
        Append(file, BytesOf(static_cast<std::uint32_t>(mVersionTable.size())));
        for (const MetaVersionInfo& entry : mVersionTable) {
            Append(file, BytesOf(entry.mTypeSymbol));
            Append(file, BytesOf(entry.mVersionCrc));
        }
        Append(file, mData);
        form.Encipher(std::span(file).subspan(kMagicSize));
    }
    Discard();
    return file;
}

bool MetaStream::StoreFile(ByteSpan file) const {
    // Without the test of the directory, a write to one that has gone would land in the game data.
    FileSysBase* fileSystem = FileSysBase::Get();
    if (fileSystem && fileSystem->SetCurrentDirectory(mDirectoryName) &&
        fileSystem->WriteFile(mDirectoryName + mFileName, file)) {
        return true;
    }
    Log(Channel::kFileSystem, "MetaStream::Close: Unable to open for writing \"{}\".\n", mFileName);
    return false;
}

void MetaStream::Discard() {
    tOpenReadStreams.Remove(this);
    mData = Bytes();
    mPosition = mLimit = 0;
    mBlocks.clear();
    mbFileToStore = false;
}

void MetaStream::Fail(std::string_view message) {
    if (!mbFailed) Log("(\"{}\") {}\n", mFileName, message);
    mbFailed = true;
    mLimit = mPosition;
}

ByteSpan MetaStream::Take(std::int64_t count) {
    if (!Require(count >= 0 && static_cast<std::size_t>(count) <= GetRemaining(), "The data ends too early."))
        return {};
    mPosition += count;
    return {mData.data() + mPosition - count, static_cast<std::size_t>(count)};
}

int MetaStream::WriteData(ByteSpan data) {
    if (!IsWriting()) return 0;
    Append(mData, data);
    mPosition = mLimit = mData.size();
    return static_cast<int>(data.size());
}

int MetaStream::ReadData(WritableByteSpan buffer) {
    return static_cast<int>(CopyBytes(buffer, Take(std::min(buffer.size(), GetRemaining()))));
}

void MetaStream::SerializeBytes(WritableByteSpan bytes) {
    if (IsWriting()) {
        WriteData(bytes);
    } else if (CopyBytes(bytes, Take(std::ssize(bytes))) != bytes.size()) {
        std::ranges::fill(bytes, 0);
    }
}

void MetaStream::SerializeBool(bool& value) {
    char character = value ? '1' : '0';
    SerializeRaw(character);
    value = character == '1';
}

void MetaStream::SerializeString(String& text) {
    int length = static_cast<int>(text.size());
    SerializeRaw(length);
    if (IsWriting()) {
        WriteData(AsBytes(text));
    } else if (length != 0 || mbFailed) {
        const std::string_view stored = AsText(Take(length));
        text.assign(mbKeepZeroBytes ? stored : stored.substr(0, stored.find('\0')));
    }
}

void MetaStream::SerializeDebugString() {
    String unused;
    SerializeString(unused);
}

void MetaStream::SerializeBuffer(Bytes& buffer, std::int64_t size) {
    if (IsReading()) {
        const ByteSpan stored = Take(size);
        buffer.assign(stored.begin(), stored.end());
    } else if (Require(size >= 0 && size <= std::ssize(buffer), "A buffer is shorter than its size.")) {
        WriteData(std::span(buffer).first(size));
    }
}

bool MetaStream::SerializeCount(int& count, std::size_t minElementSize) {
    SerializeRaw(count);
    if (IsWriting() || CheckCount(count, minElementSize)) return true;
    count = 0;
    return false;
}

bool MetaStream::CheckCount(std::int64_t count, std::size_t minElementSize, std::size_t memorySize) {
    if (IsWriting()) return !mbFailed;
    const std::int64_t memory = std::max(static_cast<std::int64_t>(memorySize), kEmptyElementLeastMemory);
    const std::int64_t room = minElementSize > 0 ? GetRemaining() / minElementSize
                                                 : (kMaxEmptyElementMemory - mEmptyElementMemory) / memory;
    if (!Require(count >= 0 && count <= room, "A count does not fit the data.")) return false;
    if (minElementSize == 0) mEmptyElementMemory += count * memory;
    return true;
}

OwnedObject MetaStream::NewObject(const MetaClassDescription& type) {
    OwnedObject object = type.New();
    if (!object) Fail(fmt::format("An object of type \"{}\" cannot be created.", type.GetTypeName()));
    return object;
}

void MetaStream::BeginBlock() {
    mBlocks.push_back(IsWriting() ? mPosition : mLimit);
    std::uint32_t length = 0;
    SerializeRaw(length);
    if (IsWriting()) return;
    if (Require(length >= kBlockHeaderSize && length - kBlockHeaderSize <= GetRemaining(),
                "A block does not fit the data.")) {
        mLimit = mPosition + (length - kBlockHeaderSize);
    }
}

void MetaStream::EndBlock() {
    if (mBlocks.empty()) return;
    const std::size_t saved = mBlocks.back();
    mBlocks.pop_back();
    if (IsWriting()) {
        StoreBytes(&mData[saved], static_cast<std::uint32_t>(mPosition - saved));
    } else if (!mbFailed) {
        mPosition = mLimit;
        mLimit = saved;
    }
}

void MetaStream::SkipBytes(int count) {
    if (IsReading()) Take(count);
}

void MetaStream::SkipToEndOfBlock() {
    if (!mBlocks.empty()) mPosition = mLimit;
}

const MetaStream::MetaVersionInfo* MetaStream::FindVersionInfo(const MetaClassDescription& type) const {
    const auto isOfType = [&](const MetaVersionInfo& entry) {
        return type.MatchesTypeSymbol(entry.mTypeSymbol);
    };
    const auto found = std::ranges::find_if(mVersionTable, isOfType);
    return found != mVersionTable.end() ? &*found : nullptr;
}

void MetaStream::AddVersionInfo(const SerializedVersionInfo& record) {
    if (std::ranges::count(mVersionTable, record.mTypeSymbol, &MetaVersionInfo::mTypeSymbol) != 0) return;
    // A longer table would make a file that no reader takes.
    if (Require(mVersionTable.size() < kMaxVersionCount, "The version table is too long."))
        mVersionTable.push_back({record.mTypeSymbol, record.mVersionCrc});
}

const SerializedVersionInfo* MetaStream::ResolveLayout(const MetaClassDescription& type) {
    if (mbFailed) return nullptr;
    const SerializedVersionInfo* layout = &type.GetSerializedVersionInfo();
    if (IsWriting()) AddVersionInfo(*layout);

    const MetaVersionInfo* entry = FindVersionInfo(type);
    if (!entry) {
        Fail(fmt::format("Version information \"{}\" not found.", type.GetTypeName()));
        return nullptr;
    }
    if (entry->mVersionCrc != layout->mVersionCrc) {
        layout = SerializedVersionInfo::RetrieveStoredVersionInfo(entry->mTypeSymbol, entry->mVersionCrc);
        if (!layout) Fail(fmt::format("No record of the stored version of \"{}\".", type.GetTypeName()));
    }

    mLayouts.resize(std::max(mLayouts.size(), type.GetIndex() + 1));
    return mLayouts[type.GetIndex()] = layout;
}

void MetaStream::PushMissingMemberCallback(MissingMemberCallback callback) {
    mMissingMemberCallbacks.push_back(std::move(callback));
}

void MetaStream::PopMissingMemberCallback() {
    if (!mMissingMemberCallbacks.empty()) mMissingMemberCallbacks.pop_back();
}

bool MetaStream::OfferMissingMember(const SerializedVersionInfo::MemberDesc& member) {
    // A copy, because the callback may push another.
    return !mMissingMemberCallbacks.empty() &&
           MissingMemberCallback(mMissingMemberCallbacks.back())(*this, member);
}

void Describe(TypeBuilder<MetaStream::MetaVersionInfo>& type) {
    type.MemberAs<UInt64>("mTypeSymbolCrc", &MetaStream::MetaVersionInfo::mTypeSymbol)
        .MemberAs<ULong>("mVersionCrc", &MetaStream::MetaVersionInfo::mVersionCrc);
}

}  // namespace kestrune
