// The base of the twelve node kinds. A node sits in a chain through mPrev and mNext, has a name, up to three
// property sets (categories 1, 2 and 4), named child sets for the kinds that branch, and state keys under
// which its run-time instances keep what lasts. Each kind is one row of the node registry: its type id, class
// flags and name, a factory, and a prototype for class tests.

#pragma once

#include <array>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "core/flags.h"
#include "core/weak_ptr.h"
#include "dlg/dlg_child.h"
#include "dlg/dlg_condition.h"
#include "meta/containers/map.h"
#include "meta/enum.h"

namespace kestrune {

class DlgContext;
class DlgNode;
class DlgNodeInstance;
class PropertySet;

// The bits of the class flags of a kind.
namespace DlgClassFlag {
enum : std::uint32_t {
    kAction = 0x1,  // belongs in action chains
    kFlow = 0x2,
    kData = 0x4,  // belongs in data chains
    kSpeech = 0x8,
    kHasChildSets = 0x10,
    kTextDump = 0x20,
};
}

// Makes a node of one kind and calls its InitNew.
using DlgNodeFactory = std::unique_ptr<DlgNode> (*)();

struct DlgNodeClassInfo {
    Symbol mName;
    int mTypeID = 0;
    Flags mClassFlags;
    DlgNodeFactory mpCreateNode = nullptr;
    // Made by the constructor alone.
    std::unique_ptr<DlgNode> mpPrototype;

    // In type-id order, from the dialog system's start-up to its shutdown.
    [[nodiscard]] static std::span<const std::unique_ptr<DlgNodeClassInfo>> GetRegistry();
    [[nodiscard]] static const DlgNodeClassInfo* FindByTypeID(int typeID);
    static void RegisterAll();
    static void ClearRegistry();
};

class DlgNode : public DlgObjIDOwner, public WeakPointerID<DlgNode, kDlgWeakSlots> {
public:
    // Bits of mFlags: which property sets exist; the exchange node adds its collections.
    static constexpr std::array<int, 3> kPropsCategories{1, 2, 4};
    enum : std::uint32_t { kHasNotes = 0x8, kHasLines = 0x10 };

    DlgNode();
    DlgNode(const DlgNode&) = delete;
    DlgNode& operator=(const DlgNode&) = delete;
    ~DlgNode() override;

    // What every kind answers from its registry row.
    [[nodiscard]] virtual int GetTypeID() const = 0;
    [[nodiscard]] virtual Flags GetClassFlags() const = 0;
    [[nodiscard]] virtual Symbol GetClassName() const = 0;
    [[nodiscard]] const DlgNodeClassInfo* GetClassInfo() const {
        return DlgNodeClassInfo::FindByTypeID(GetTypeID());
    }

    // Called by the factories on a node that they have just made.
    virtual void InitNew();
    // The other node is of the same kind. Identities are copied.
    virtual void CopyFrom(const DlgNode& other);
    virtual void PostCopyFrom(const DlgNode&) {}

    // The node's visit by a run; null for the kinds whose visits this engine cannot run yet.
    [[nodiscard]] virtual std::unique_ptr<DlgNodeInstance> CreateInstance(const DlgContext& parent) const;

    // The sets in the kind's own order.
    virtual int CollectChildSets(std::vector<DlgChildSet*>& sets);
    [[nodiscard]] virtual DlgChildSet* GetPrimaryChildSet() { return nullptr; }

    // Property sets. A category other than 1, 2 and 4 has none.
    [[nodiscard]] bool HasProps(int category) const;
    PropertySet* GetProps(int category);
    void RemoveProps(int category);

    // Child sets, in the order of their names' CRCs.
    void AddChildSet(Symbol name, DlgChildSet& set) { mChildSets[name] = &set; }
    bool RemoveChildSet(Symbol name) { return mChildSets.erase(name) != 0; }
    [[nodiscard]] const std::map<Symbol, DlgChildSet*>& GetChildSets() const { return mChildSets; }
    [[nodiscard]] DlgChildSet* FindChildSet(Symbol name) const;
    [[nodiscard]] DlgChildSet* FindChildSetForChildClass(const MetaClassDescription& childType) const;
    int CollectChildSetsByName(std::vector<DlgChildSet*>& sets) const;
    // Null, with the empty name, when no child has the identity.
    DlgChildSet* FindChildInSets(const DlgObjID& id, Symbol& setName) const;
    [[nodiscard]] DlgChild* FindChild(const DlgObjID& id) const;
    // Every chain head among the node's members: its children, set by set in the kind's own order.
    [[nodiscard]] std::vector<DlgChainHead*> CollectChainHeads();
    // mNext, then each child's link, when not kNull.
    int GetLinkedIDs(std::vector<DlgObjID>& ids) const;
    int GetOwnedIDs(std::vector<DlgObjID>& ids, bool includeSelf) const;

    void SetChainContextTypeID(int type);
    // Takes the type when the node's is unspecified; else answers whether they agree.
    bool AdoptChainContextTypeID(int type);

    // The node's identity continued over the text; an index keeps its first key.
    void RegisterStateKey(int index, std::string_view text);
    [[nodiscard]] Symbol GetStateKey(int index) const;

    // The steps of the node's stored form around its members.
    MetaResult SerializeNode(MetaStream& stream);

    DlgNodeLink mPrev{DlgObjID::kNull, eCCUnspecified};
    DlgNodeLink mNext{DlgObjID::kNull, eCCUnspecified};
    Symbol mName;
    Flags mFlags;
    int mChainContextTypeID = eCCUnspecified;

private:
    static int CategoryIndex(int category);

    std::array<std::unique_ptr<PropertySet>, 3> mpProps;
    std::map<Symbol, DlgChildSet*> mChildSets;
    std::map<int, Symbol> mStateKeys;
};

// What a kind states once: its registry row. A kind whose own members copy by value names them in
// `static constexpr auto CopiedMembers()`, a tuple of member pointers, and copies with the base.
template <class Kind>
class DlgNodeKind : public DlgNode {
public:
    DlgNodeKind() { mName = Symbol(Kind::kName); }

    void CopyFrom(const DlgNode& other) override {
        DlgNode::CopyFrom(other);
        if constexpr (requires { Kind::CopiedMembers(); }) {
            auto& self = static_cast<Kind&>(*this);
            const auto& source = static_cast<const Kind&>(other);
            std::apply([&](auto... member) { ((self.*member = source.*member), ...); },
                       Kind::CopiedMembers());
        }
    }

    [[nodiscard]] int GetTypeID() const final { return Kind::kTypeID; }
    [[nodiscard]] Flags GetClassFlags() const final { return Kind::kClassFlags; }
    [[nodiscard]] Symbol GetClassName() const final { return Symbol(Kind::kName); }

    [[nodiscard]] static std::unique_ptr<DlgNode> CreateNode() {
        auto node = std::make_unique<Kind>();
        node->InitNew();
        return node;
    }
};

// Selects node kinds by type id and class flags.
class DlgNodeCriteria {
public:
    enum TestT : int { eRequired = 1, eForbidden = 2 };
    enum ThresholdT : int { eAny = 1, eAll = 2 };
    enum DefaultResultT : int { eDefaultToPass = 1, eDefaultToNotPass = 2 };
    struct EnumTestT : Enum<TestT> {};
    struct EnumThresholdT : Enum<ThresholdT> {};
    struct EnumDefaultResultT : Enum<DefaultResultT> {};

    // A null node fails.
    [[nodiscard]] bool Test(const DlgNode* node) const;
    void AddClassID(int typeID) { mClassIDs.insert(typeID); }
    void ClearClassFilters() {
        mClassFlags = 0;
        mClassIDs.clear();
    }
    // The registered kinds whose prototypes pass.
    void CollectMatchingTypeIDs(std::set<int>& typeIDs) const;

    EnumTestT mTestType{{eRequired}};
    EnumThresholdT mFlagsThreshold{{eAny}};
    EnumThresholdT mCriteriaThreshold{{eAny}};
    EnumDefaultResultT mDefaultResult{{eDefaultToNotPass}};
    Flags mClassFlags;
    Set<int> mClassIDs;
};

KESTRUNE_TYPE_NAME(class, DlgNodeClassInfo);
KESTRUNE_REFLECT(class, DlgNode);
KESTRUNE_REFLECT(class, DlgNodeCriteria);
KESTRUNE_REFLECT(struct, DlgNodeCriteria::EnumTestT);
KESTRUNE_REFLECT(struct, DlgNodeCriteria::EnumThresholdT);
KESTRUNE_REFLECT(struct, DlgNodeCriteria::EnumDefaultResultT);

}  // namespace kestrune
