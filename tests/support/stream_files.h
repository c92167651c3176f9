// Stream files, made by hand and by the engine.

#pragma once

#include <optional>
#include <vector>

#include "meta/describe.h"
#include "support/byte_writer.h"
#include "support/game_folder.h"

namespace kestrune {

inline constexpr std::uint32_t kPlainMagic = 0x4D545245;
inline constexpr std::uint32_t kCurrentMagic = 0x64AFDEAA;

struct StoredVersion {
    String mTypeName;
    std::uint32_t mVersionCrc;
};

// A whole file in any of the seven forms. It shares no code with the engine's writer but the block cipher.
[[nodiscard]] Bytes MakeStreamFile(const std::vector<StoredVersion>& table, ByteSpan body,
                                   std::uint32_t magic = kPlainMagic);

// Every registered type at its current version.
[[nodiscard]] std::vector<StoredVersion> CurrentVersions();

// A plain file for a hand-made body, whose table gives every registered type its current version.
[[nodiscard]] Bytes MakeCurrentStreamFile(ByteSpan body);

// Writes into the game the version file of an old layout of the type that has no members, under which the
// type takes no bytes, and answers the current versions with the type at that layout.
[[nodiscard]] std::vector<StoredVersion> VersionsWithoutMembers(GameFolder& game,
                                                                const MetaClassDescription& type);

// What the engine writes for a value: the body alone, or the whole file.
[[nodiscard]] Bytes WriteBody(ValueRef value);
[[nodiscard]] Bytes WriteStreamFile(ValueRef value);

// False when the stream or the operation fails. Messages name the file "test.bin".
[[nodiscard]] bool ReadStreamFile(ObjectRef object, Bytes file);

template <class T>
[[nodiscard]] bool ReadBody(T& object, const ByteWriter& body) {
    const ObjectRef target = RefTo(object);
    return ReadStreamFile(target, MakeCurrentStreamFile(body.Get()));
}

}  // namespace kestrune
