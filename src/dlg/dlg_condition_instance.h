// The run-time side of conditions: when a time condition started counting, under which id an input condition
// waits for its input. An instance reaches its condition only weakly, and a condition that is gone never
// holds. A condition-set instance answers whether all of a set's conditions hold now.

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/uid.h"
#include "dlg/dlg_condition.h"

namespace kestrune {

class DlgContext;

class DlgConditionInstance {
public:
    explicit DlgConditionInstance(const DlgCondition& condition) : mCondition(&condition) {}
    virtual ~DlgConditionInstance() = default;
    DlgConditionInstance(const DlgConditionInstance&) = delete;
    DlgConditionInstance& operator=(const DlgConditionInstance&) = delete;

    // The context is that of the run; no kind needs it yet.
    [[nodiscard]] virtual bool Evaluate(DlgContext* context) = 0;
    virtual void SetActive(bool active) { mbActive = active; }

    bool mbActive = true;

protected:
    // Null when the condition is gone.
    template <class Kind>
    [[nodiscard]] Kind* Resolve() const {
        return dynamic_cast<Kind*>(mCondition.Get());
    }

private:
    WeakPtr<DlgCondition, kDlgWeakSlots> mCondition;
};

class DlgConditionInstanceRule final : public DlgConditionInstance {
public:
    using DlgConditionInstance::DlgConditionInstance;
    // Whether the rule's conditions hold; active or not.
    [[nodiscard]] bool Evaluate(DlgContext* context) override;
};

// Counts real time from its activation, on the engine's monotonic clock.
class DlgConditionInstanceTime final : public DlgConditionInstance {
public:
    explicit DlgConditionInstanceTime(const DlgCondition& condition);
    [[nodiscard]] bool Evaluate(DlgContext* context) override;
    void SetActive(bool active) override;

private:
    std::uint64_t mStartTicks;
};

// Holds once whatever supplies input says so through SetInputState with its id.
class DlgConditionInstanceInput final : public DlgConditionInstance, public UID::Owner {
public:
    explicit DlgConditionInstanceInput(const DlgCondition& condition);
    ~DlgConditionInstanceInput() override;
    [[nodiscard]] bool Evaluate(DlgContext* context) override;
    bool RemoveState();
};

// For whatever supplies input: an id that no live input instance has is ignored.
void SetInputState(int id, bool given);
// In ascending order.
[[nodiscard]] std::vector<int> CollectInputIDs(bool given);

class DlgConditionSetInstance {
public:
    // Every condition of the set gets an active instance; a null set gives none.
    explicit DlgConditionSetInstance(const DlgConditionSet* set);
    virtual ~DlgConditionSetInstance() = default;

    // True when there are none; stops at the first that does not hold.
    [[nodiscard]] bool EvaluateAll(DlgContext* context) const;
    // The id of the last input instance, with a warning when there is more than one; -1 without one.
    [[nodiscard]] bool GetInputInstanceID(int& id) const;
    [[nodiscard]] const std::vector<std::unique_ptr<DlgConditionInstance>>& GetConditionInstances() const {
        return mConditionInstances;
    }

private:
    std::vector<std::unique_ptr<DlgConditionInstance>> mConditionInstances;
};

}  // namespace kestrune
