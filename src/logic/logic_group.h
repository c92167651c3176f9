// The body of a rule: a tree of groups whose leaves are items. An item is a property set of key values aimed
// at one target: "Game Logic" names the set that the caller hands in, any other name an agent's properties.
// As a test, a group answers whether its targets hold the values; as an action, it writes them. A group uses
// its items, or else its sub-groups. For the main thread only.

#pragma once

#include "meta/containers/array.h"
#include "meta/containers/map.h"
#include "props/property_set.h"

namespace kestrune {

class LogicGroup {
public:
    // How items, or sub-groups, combine; any other value tests them all and keeps the last answer.
    enum Operator { eAll = 1, eAny = 2 };

    // The item that aims at the caller's set.
    static constexpr std::string_view kGameLogicName = "Game Logic";

    class LogicItem : public PropertySet {
    public:
        LogicItem();
        explicit LogicItem(std::string_view name);
        LogicItem(const LogicItem& other);
        LogicItem& operator=(const LogicItem& other);

        // Imports the set's own keys and parents; each of its keys is tested plainly.
        void SetFrom(const PropertySet& set);
        void SetParent(const Handle<PropertySet>& parent);
        // A key whose type differs in the target fails the item, like a missing key.
        [[nodiscard]] bool Evaluate(const Handle<PropertySet>& logic, int op);
        // Answers whether a key was stored; keys that the target lacks, or holds with another type, are
        // skipped.
        bool Apply(const Handle<PropertySet>& logic) const;

        String mName;
        Map<Symbol, bool> mKeyNegateList;

    private:
        [[nodiscard]] PropertySet* ResolveTarget(const Handle<PropertySet>& logic,
                                                 Handle<PropertySet>& held) const;
    };

    // The properties of the agent of a name; a higher layer fills this in. Without it no agent is found.
    using AgentPropsFinder = Handle<PropertySet> (*)(std::string_view agentName);
    static void SetAgentPropsFinder(AgentPropsFinder finder);

    LogicGroup() = default;
    LogicGroup(int op, int type) : mOperator(op), mGroupOperator(op), mType(type) {}

    // False without the set; true for an empty group.
    [[nodiscard]] bool Evaluate(const Handle<PropertySet>& logic);
    // An empty group is false here.
    [[nodiscard]] bool EvaluateGroup(const Handle<PropertySet>& logic);
    // Runs every item, or every sub-group; answers whether anything changed.
    bool Apply(const Handle<PropertySet>& logic);

    [[nodiscard]] bool IsEmpty() const;
    void Clear();
    // Drops the sub-groups of every group that has items too; sets the flag when it dropped any.
    void FixUp(bool& changed);
    void SetGameLogicProps(const Handle<PropertySet>& logic);
    void ClearGameLogicParents();
    [[nodiscard]] bool GameLogicKeysExist(const Handle<PropertySet>& logic) const;

    [[nodiscard]] LogicItem* FindItem(std::string_view name);
    // An empty name means "Game Logic".
    LogicItem* GetItem(std::string_view name, bool create);
    void SetItem(std::string_view name, const LogicItem& item);
    // Only a set that has keys of its own makes an item.
    void ImportItem(const PropertySet& set, std::string_view name);

    int mOperator = eAll;
    Map<String, LogicItem> mItems;
    DCArray<LogicGroup> mLogicGroups;
    int mGroupOperator = eAll;
    int mType = 1;
    String mName = String("0");
};

KESTRUNE_REFLECT(class, LogicGroup);
KESTRUNE_REFLECT(class, LogicGroup::LogicItem);

}  // namespace kestrune
