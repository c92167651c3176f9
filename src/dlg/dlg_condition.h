// Conditions: static data that must hold before a choice is offered, an option taken or a Wait node lets its
// chain go on. A rule holds against the game-logic set, a time is a delay in seconds, an input is the
// player's. Each makes the run-time instance that evaluates it. A condition set owns its conditions.

#pragma once

#include <memory>
#include <span>
#include <vector>

#include "core/weak_ptr.h"
#include "dlg/dlg_obj_id.h"
#include "logic/rule.h"

namespace kestrune {

class DlgConditionInstance;

// Weak ids reach up to 65,536 live objects of a class across all dialogs.
inline constexpr int kDlgWeakSlots = 65536;

class DlgCondition : public DlgObjIDOwner, public WeakPointerID<DlgCondition, kDlgWeakSlots> {
public:
    DlgCondition() = default;
    DlgCondition(const DlgCondition&) = default;

    // A new condition of the same kind and value, with identity kNull.
    [[nodiscard]] virtual std::unique_ptr<DlgCondition> Clone() const = 0;
    // What evaluates the condition at run time.
    [[nodiscard]] virtual std::unique_ptr<DlgConditionInstance> CreateInstance() const = 0;
};

class DlgConditionRule final : public DlgCondition {
public:
    [[nodiscard]] std::unique_ptr<DlgCondition> Clone() const override;
    [[nodiscard]] std::unique_ptr<DlgConditionInstance> CreateInstance() const override;

    Rule mRule;
};

class DlgConditionTime final : public DlgCondition {
public:
    [[nodiscard]] std::unique_ptr<DlgCondition> Clone() const override;
    [[nodiscard]] std::unique_ptr<DlgConditionInstance> CreateInstance() const override;

    float mSeconds = 1.0f;
};

class DlgConditionInput final : public DlgCondition {
public:
    [[nodiscard]] std::unique_ptr<DlgCondition> Clone() const override;
    [[nodiscard]] std::unique_ptr<DlgConditionInstance> CreateInstance() const override;
};

class DlgConditionSet {
public:
    DlgConditionSet() = default;
    DlgConditionSet(const DlgConditionSet&) = delete;
    DlgConditionSet& operator=(const DlgConditionSet&) = delete;
    virtual ~DlgConditionSet() = default;

    [[nodiscard]] std::span<const std::unique_ptr<DlgCondition>> GetConditions() const { return mConditions; }
    [[nodiscard]] int GetCount() const { return static_cast<int>(mConditions.size()); }
    DlgCondition& AddCondition(std::unique_ptr<DlgCondition> condition) {
        return *mConditions.emplace_back(std::move(condition));
    }
    void ClearConditions() { mConditions.clear(); }
    bool RemoveCondition(const DlgObjID& id);
    [[nodiscard]] DlgCondition* FindCondition(const DlgObjID& id) const;
    // Clones of the other's conditions replace these; nothing happens for null.
    void CopyFrom(const DlgConditionSet* other);

    // Reading replaces the conditions. False, with the stream failed, at the first that cannot be moved.
    bool SerializeConditions(MetaStream& stream);

private:
    std::vector<std::unique_ptr<DlgCondition>> mConditions;
};

KESTRUNE_REFLECT(class, DlgCondition);
KESTRUNE_REFLECT(class, DlgConditionRule);
KESTRUNE_REFLECT(class, DlgConditionTime);
KESTRUNE_REFLECT(class, DlgConditionInput);
KESTRUNE_REFLECT(class, DlgConditionSet);

}  // namespace kestrune
