#include "support/stream_files.h"

#include <map>

#include "core/blowfish.h"

namespace kestrune {
namespace {

struct Scrambling {
    std::size_t mBlockSize, mCipherInterval, mInversionInterval;
};

void Scramble(WritableByteSpan data, const Scrambling& rule) {
    for (std::size_t number = 0; data.size() >= rule.mBlockSize;
         ++number, data = data.subspan(rule.mBlockSize)) {
        if (number % rule.mCipherInterval == 0) {
            GetEngineCipher().Encrypt(data.first(rule.mBlockSize));
        } else if (number % rule.mInversionInterval != 0) {
            for (std::uint8_t& byte : data.first(rule.mBlockSize)) byte ^= 0xFF;
        }
    }
}

}  // namespace

Bytes MakeStreamFile(const std::vector<StoredVersion>& table, ByteSpan body, std::uint32_t magic) {
    ByteWriter writer;
    writer.U32(magic).U32(table.size());
    for (const auto& [name, versionCrc] : table) {
        const bool bySymbol = magic == kPlainMagic || magic == kCurrentMagic;
        (bySymbol ? writer.U64(Symbol(name).mCrc64) : writer.Text(name)).U32(versionCrc);
    }
    Bytes file = writer.Raw(body).Get();

    const std::map<std::uint32_t, Scrambling> rules = {{0x4D424553, {64, 64, 100}},
                                                       {0x64AFDEFB, {128, 32, 80}},
                                                       {0xEB794091, {128, 32, 80}},
                                                       {0xFB4A1764, {128, 32, 80}},
                                                       {kCurrentMagic, {256, 8, 24}}};
    if (rules.contains(magic)) Scramble(std::span(file).subspan(4), rules.at(magic));
    return file;
}

std::vector<StoredVersion> CurrentVersions() {
    std::vector<StoredVersion> table;
    for (const MetaClassDescription* type : MetaClassDescription::GetAll()) {
        table.push_back({type->GetFullName(), type->GetSerializedVersionInfo().mVersionCrc});
    }
    return table;
}

Bytes MakeCurrentStreamFile(ByteSpan body) {
    return MakeStreamFile(CurrentVersions(), body);
}

std::vector<StoredVersion> VersionsWithoutMembers(GameFolder& game, const MetaClassDescription& type) {
    constexpr std::uint32_t kOldVersion = 36;
    const Symbol symbol = type.GetTypeSymbol();
    // The record in its current form: the type, the layout's version, a size of no bytes, a block, no
    // members.
    const ByteWriter record =
        ByteWriter().I32(-1).I32(1).U64(symbol.mCrc64).U32(kOldVersion).I32(0).Bool(true).I32(0);
    game.Write(SerializedVersionInfo::GetFileName(symbol, kOldVersion), MakeStreamFile({}, record.Get()));
    std::vector<StoredVersion> table = CurrentVersions();
    for (StoredVersion& entry : table) {
        if (entry.mTypeName == type.GetFullName()) entry.mVersionCrc = kOldVersion;
    }
    return table;
}

Bytes WriteBody(ValueRef value) {
    MetaStream stream;
    stream.OpenMemoryForWriting();
    Meta::Serialize(value, stream);
    return {stream.GetBody().begin(), stream.GetBody().end()};
}

Bytes WriteStreamFile(ValueRef value) {
    MetaStream stream;
    stream.OpenMemoryForWriting();
    Meta::Serialize(value, stream);
    return stream.CloseToMemory();
}

bool ReadStreamFile(ObjectRef object, Bytes file) {
    MetaStream stream;
    return stream.OpenMemory(std::move(file), "test.bin") && Succeeded(Meta::Serialize(object, stream)) &&
           !stream.HasFailed();
}

}  // namespace kestrune
