// A version record describes one stored layout of one type. Its CRC covers the names, order and layouts of
// the members, and is all that a stream holds; the record of any layout but the current one comes from a
// ".vers" file.

#pragma once

#include <vector>

#include "meta/class_description.h"
#include "meta/containers/map.h"
#include "meta/declare.h"

namespace kestrune {

struct SerializedVersionInfo {
    struct MemberDesc {
        String mName;
        Symbol mTypeSymbol;
        bool mbBlocked = false;
        int mSize = 0;
        std::uint32_t mVersionCrc = 0;
    };

    // "Foo(23jzt0).vers", from the type's normalised name or from its full one. Empty for an unregistered
    // type.
    [[nodiscard]] static String GetFileName(Symbol type, std::uint32_t versionCrc, bool fullName = false);

    // Null when the record's file is missing or damaged. A record that was read stays until shutdown.
    [[nodiscard]] static const SerializedVersionInfo* RetrieveStoredVersionInfo(Symbol type,
                                                                                std::uint32_t versionCrc);
    static void ForgetStoredVersions();

    // Writes a read-only file into "Meta\" under the tool directory, unless the search list has one already.
    bool Save() const;

    Symbol mTypeSymbol;
    std::uint32_t mVersionCrc = 0;
    int mSize = 0;
    bool mbBlocked = false;
    std::vector<MemberDesc> mMembers;
};

KESTRUNE_REFLECT(class, SerializedVersionInfo);
KESTRUNE_REFLECT(struct, SerializedVersionInfo::MemberDesc);

// The records that were read for one type, by version CRC.
using StoredVersions = Map<ULong, SerializedVersionInfo>;

}  // namespace kestrune
