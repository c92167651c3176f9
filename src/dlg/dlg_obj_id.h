// The identities of node-dialog objects. Objects of a dialog never point at one another in stored data: a
// link holds the identity of its target, and kNull ends a chain or marks an empty link. Identities are stored
// in files, so generated ones are random texts that no run makes twice.

#pragma once

#include <compare>
#include <functional>

#include "core/symbol.h"
#include "meta/declare.h"

namespace kestrune {

struct DlgObjID {
    // Not a zero CRC: the symbol of the text that marks the end of a chain.
    static const DlgObjID kNull;

    constexpr DlgObjID() = default;
    explicit constexpr DlgObjID(Symbol id) : mID(id) {}

    // Never kNull nor the empty symbol.
    [[nodiscard]] static DlgObjID GenerateNew();
    void SetFromString(std::string_view text) { mID = Symbol(text); }
    [[nodiscard]] constexpr bool IsNull() const;

    friend constexpr auto operator<=>(const DlgObjID&, const DlgObjID&) = default;

    Symbol mID{"_*_**_TheEnd_**_*_"};
};

inline constexpr DlgObjID DlgObjID::kNull{};
static_assert(DlgObjID::kNull.mID.mCrc64 == 0x988D0903F713877B);

constexpr bool DlgObjID::IsNull() const {
    return *this == kNull;
}

// The base of every object with an identity.
class DlgObjIDOwner {
public:
    DlgObjIDOwner() = default;
    explicit DlgObjIDOwner(DlgObjID id) : mDlgObjID(id) {}
    virtual ~DlgObjIDOwner() = default;
    DlgObjIDOwner(const DlgObjIDOwner&) = default;
    DlgObjIDOwner& operator=(const DlgObjIDOwner&) = default;

    [[nodiscard]] const DlgObjID& GetID() const { return mDlgObjID; }
    void SetID(DlgObjID id) { mDlgObjID = id; }
    void GenerateNewID() { mDlgObjID = DlgObjID::GenerateNew(); }

    DlgObjID mDlgObjID;
};

// Chain-context types: what kind of chain a node or link belongs to.
enum DlgChainContextType : int { eCCUnspecified = 1, eCCAction = 2, eCCData = 3 };

// A reference: its identity is its target's, which regenerating identities never changes.
class DlgNodeLink : public DlgObjIDOwner {
public:
    DlgNodeLink() = default;
    DlgNodeLink(DlgObjID target, int requiredCCType)
        : DlgObjIDOwner(target), mRequiredCCType(requiredCCType) {}

    int mRequiredCCType = eCCUnspecified;
};

// An identified object whose one link starts a chain of nodes.
class DlgChainHead : public DlgObjIDOwner {
public:
    DlgChainHead() = default;
    explicit DlgChainHead(bool generateID) {
        if (generateID) GenerateNewID();
    }

    void SetLinkID(DlgObjID target) { mLink.mDlgObjID = target; }
    void ClearLinkID() { mLink.mDlgObjID = DlgObjID::kNull; }
    [[nodiscard]] const DlgObjID& GetLinkID() const { return mLink.mDlgObjID; }

    // The identity, the link's target and its chain-context type.
    void CopyHeadFrom(const DlgChainHead& other) {
        mDlgObjID = other.mDlgObjID;
        mLink.mDlgObjID = other.mLink.mDlgObjID;
        mLink.mRequiredCCType = other.mLink.mRequiredCCType;
    }

    DlgNodeLink mLink{DlgObjID::kNull, eCCUnspecified};
};

KESTRUNE_REFLECT(class, DlgObjID);
KESTRUNE_REFLECT(class, DlgObjIDOwner);
KESTRUNE_REFLECT(class, DlgNodeLink);
KESTRUNE_REFLECT(class, DlgChainHead);

}  // namespace kestrune

template <>
struct std::hash<kestrune::DlgObjID> {
    std::size_t operator()(const kestrune::DlgObjID& id) const noexcept { return id.mID.mCrc64; }
};
