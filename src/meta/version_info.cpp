#include "meta/version_info.h"

#include <charconv>
#include <map>

#include "core/console.h"
#include "files/file_system.h"
#include "meta/describe.h"
#include "meta/meta_stream.h"
#include "meta/operations.h"
#include "meta/type_names.h"

namespace kestrune {
namespace {

// How a record file names types. With any other number, it does not name them at all.
enum RecordLayout : int { eTypesByName = 0, eTypesBySymbol = 1 };

// The oldest files begin with a text, whose length is never this.
constexpr int kRecordMarker = -1;

// A name's length, a size, a bool and a CRC.
constexpr std::size_t kMinStoredMemberSize = 13;

std::map<Symbol, StoredVersions>& GetStoredVersions() {
    static std::map<Symbol, StoredVersions> records;
    return records;
}

RecordLayout SerializeRecordLayout(MetaStream& stream) {
    int marker = kRecordMarker;
    stream.SerializeRaw(marker);
    if (marker != kRecordMarker) {
        stream.SkipBytes(marker);
        return eTypesByName;
    }
    RecordLayout layout = eTypesBySymbol;
    stream.SerializeRaw(layout);
    return layout;
}

void SerializeType(Symbol& type, RecordLayout layout, MetaStream& stream) {
    if (layout == eTypesBySymbol) {
        stream.SerializeRaw(type);
    } else if (layout == eTypesByName) {
        String name;
        stream.SerializeString(name);
        const MetaClassDescription* found = Meta::FindTypeByStoredName(name);
        type = found ? found->GetTypeSymbol() : Symbol();
    }
}

void SerializeRecord(SerializedVersionInfo& record, MetaStream& stream) {
    const RecordLayout layout = SerializeRecordLayout(stream);
    SerializeType(record.mTypeSymbol, layout, stream);
    stream.SerializeRaw(record.mVersionCrc);
    stream.SerializeRaw(record.mSize);
    stream.SerializeBool(record.mbBlocked);

    int count = static_cast<int>(record.mMembers.size());
    stream.SerializeCount(count, kMinStoredMemberSize);
    record.mMembers.resize(count);
    for (SerializedVersionInfo::MemberDesc& member : record.mMembers) {
        stream.SerializeString(member.mName);
        SerializeType(member.mTypeSymbol, layout, stream);
        stream.SerializeRaw(member.mSize);
        stream.SerializeBool(member.mbBlocked);
        stream.SerializeRaw(member.mVersionCrc);
    }
}

}  // namespace

MetaResult Meta::MetaOperation_BuildVersionInfo(ObjectRef self, SerializedVersionInfo& record) {
    const MetaClassDescription& type = *self.mpType;
    if (type.GetFlags().Has(ClassFlag::kNotSerialized)) return MetaResult::eNotHandled;

    record.mTypeSymbol = type.GetTypeSymbol();
    record.mSize = type.GetSize();
    record.mbBlocked = !type.GetFlags().Has(ClassFlag::kUnblocked);
    record.mVersionCrc = CRC32(0, BytesOf(record.mbBlocked ? ~0u : 0u));
    for (const MetaMemberDescription& member : type.GetMembers()) {
        if (!member.IsSerialized()) continue;
        const std::uint32_t memberCrc = member.mpType->GetSerializedVersionInfo().mVersionCrc;
        record.mMembers.push_back({member.mName, member.mpType->GetTypeSymbol(), member.IsBlocked(),
                                   member.mpType->GetSize(), memberCrc});
        record.mVersionCrc = CRC32(CRC32(record.mVersionCrc, AsBytes(member.mName)), BytesOf(memberCrc));
    }
    return MetaResult::eDone;
}

// A record is reached only through the operations of this file, so its description has no members.
void Describe(TypeBuilder<SerializedVersionInfo>&) {}

void Describe(TypeBuilder<SerializedVersionInfo::MemberDesc>& type) {
    using MemberDesc = SerializedVersionInfo::MemberDesc;
    type.Member("mName", &MemberDesc::mName)
        .MemberAs<UInt64>("mTypeSymbolCrc", &MemberDesc::mTypeSymbol)
        .Member("mbBlocked", &MemberDesc::mbBlocked)
        .Member("mSize", &MemberDesc::mSize)
        .MemberAs<ULong>("mVersionCrc", &MemberDesc::mVersionCrc);
}

const SerializedVersionInfo& MetaClassDescription::BuildVersionInfo() const {
    auto record = std::make_shared<SerializedVersionInfo>();
    Meta::BuildVersionInfo(ObjectRef{nullptr, this}, *record);
    mDefinition.mpVersionInfo = std::move(record);
    return *mDefinition.mpVersionInfo;
}

String SerializedVersionInfo::GetFileName(Symbol type, std::uint32_t versionCrc, bool fullName) {
    const MetaClassDescription* description = MetaClassDescription::FindBySymbol(type);
    if (!description) return {};

    char digits[8];
    const std::string_view version(digits, std::to_chars(digits, std::end(digits), versionCrc, 36).ptr);
    String name = fmt::format("{}({}).vers",
                              fullName ? description->GetFullName() : description->GetTypeName(), version);
    return name.ReplaceAll("class ", "").MakeValidFileName();
}

const SerializedVersionInfo* SerializedVersionInfo::RetrieveStoredVersionInfo(Symbol type,
                                                                              std::uint32_t versionCrc) {
    StoredVersions& versions = GetStoredVersions()[type];
    if (const auto known = versions.find(versionCrc); known != versions.end()) return &known->second;

    const bool underNormalName =
        FileSysBase::Get() && GetFileSystem().FileExists(GetFileName(type, versionCrc));
    MetaStream stream;
    if (!stream.Open(GetFileName(type, versionCrc, !underNormalName), MetaStream::eRead)) return nullptr;

    SerializedVersionInfo record{type, versionCrc};
    SerializeRecord(record, stream);
    return stream.HasFailed() ? nullptr : &(versions[versionCrc] = std::move(record));
}

void SerializedVersionInfo::ForgetStoredVersions() {
    GetStoredVersions().clear();
}

bool SerializedVersionInfo::Save() const {
    FileSysBase& fileSystem = GetFileSystem();
    const String name = GetFileName(mTypeSymbol, mVersionCrc);
    if (fileSystem.FileExists(name)) return true;

    MetaStream stream;
    if (!stream.Open(fileSystem.GetDirectoryName(DirectoryIndex::eTool) + "Meta\\" + name,
                     MetaStream::eWrite)) {
        Log(Channel::kFileSystem, "SerializedVersionInfo::Save: Unable to open \"{}\" for writing.\n", name);
        return false;
    }
    SerializedVersionInfo record = *this;
    SerializeRecord(record, stream);
    return stream.Close() && fileSystem.SetFileWriteable(name, false);
}

}  // namespace kestrune
