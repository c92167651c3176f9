// A rule: if its conditions hold against the logic set, its actions are written there, else its else-actions.
// A run-once rule switches itself off after an action pass that changed something. The on/off state lives in
// a small property set of its own, named after the rules file and the rule, so that save games carry it.
//
// A rules file ("rules") holds rules by name; the engine runs them all, in name order. For the main thread
// only.

#pragma once

#include <map>
#include <memory>
#include <set>

#include "core/flags.h"
#include "logic/logic_group.h"

namespace kestrune {

class Rule {
public:
    static constexpr std::uint32_t kRunOnce = 0x20;
    static constexpr Symbol kInactiveKey{"Inactive"};

    Rule();
    // The copy has its own state and lock count.
    Rule(const Rule& other);
    Rule& operator=(const Rule& other);

    void SetLogicProps(const Handle<PropertySet>& logic);
    [[nodiscard]] const Handle<PropertySet>& GetLogicProps() const { return mhLogicProps; }
    [[nodiscard]] const Handle<PropertySet>& GetStateProps() const { return mhStateProps; }

    // Binds the rule, under its present name, to its state set for the rules file of that name; a new state
    // set starts active.
    void BindState(std::string_view fileName);
    // Without a state set a rule is always active.
    [[nodiscard]] bool IsActive() const;
    void SetInactive();
    [[nodiscard]] bool EvaluateConditions();
    void PerformActions() { PerformActionsOf(mActions); }
    void PerformElseActions() { PerformActionsOf(mElse); }
    // The actions when the conditions hold, else the else-actions.
    void Execute();
    // The else-actions do not count.
    [[nodiscard]] bool IsEmpty() const { return mActions.IsEmpty() && mConditions.IsEmpty(); }
    void ClearLogic();
    void ToggleRunOnce() { mFlags.Set(kRunOnce, !mFlags.Has(kRunOnce)); }

    [[nodiscard]] int GetScriptLockCount() const { return mScriptLockCount; }

    String mName;
    String mAgentCategory;
    Flags mFlags{0x3};
    LogicGroup mConditions;
    LogicGroup mActions{LogicGroup::eAll, 2};
    LogicGroup mElse{LogicGroup::eAll, 2};

private:
    friend void Describe(TypeBuilder<Rule>& type);
    friend MetaResult SerializeRule(Rule& rule, MetaStream& stream);

    void PerformActionsOf(LogicGroup& group);

    Handle<PropertySet> mhLogicProps;
    Handle<PropertySet> mhStateProps;
    int mScriptLockCount = 0;
};

class Rules {
public:
    // Set by every serialisation; nothing that runs rules looks at it.
    static constexpr std::uint32_t kInactive = 0x1;

    Rules() = default;
    Rules(const Rules& other);
    Rules& operator=(const Rules& other);

    void SetActive(bool active);
    void SetLogicProps(const Handle<PropertySet>& logic);
    // Every rule in name order, whatever the inactive bit.
    void ExecuteAll();
    // The existing rule for a name that is taken, with a line.
    Rule* AddRule(std::string_view name);
    void RemoveRule(std::string_view name);
    void RenameRule(std::string_view oldName, std::string_view newName);
    void ToggleRuleRunOnce(std::string_view name);
    [[nodiscard]] std::set<String> GetRuleNames() const;
    [[nodiscard]] Rule* FindRule(std::string_view name);
    void DeleteAllRules() { mRuleMap.clear(); }

    Flags mFlags{kInactive};
    Handle<PropertySet> mhLogicProps;

private:
    friend void Describe(TypeBuilder<Rules>& type);
    friend MetaResult SerializeRules(Rules& rules, MetaStream& stream);

    std::map<String, std::unique_ptr<Rule>> mRuleMap;
};

KESTRUNE_REFLECT(class, Rule);
KESTRUNE_REFLECT(class, Rules);

// The logic types: rules, their groups and notes.
void RegisterLogicTypes();

}  // namespace kestrune
