// The acting values that a style guide, its palette classes, their palettes and their resources can each set:
// priority, fade time, delays, ranges and resource groups. Each level's property set has the level above as
// its parent, so a value that one level leaves unset comes from the nearest level above that sets it.

#pragma once

#include <memory>

#include "core/range.h"
#include "core/symbol.h"
#include "meta/containers/map.h"
#include "meta/declare.h"
#include "props/property_set.h"

namespace kestrune {

// What a getter answers when no level of the chain sets the value; callers pass it on as it is.
inline constexpr int kActingValueUnset = -9999;

// The resource groups that a gesture's chore resource joins, with their weights.
struct ResourceGroups {
    Map<String, float> mGroups;
};

class ActingOverridablePropOwner {
public:
    static constexpr Symbol kPriorityKey{"Priority"};
    static constexpr Symbol kFadeTimeKey{"Fade Time"};
    static constexpr Symbol kPreDelayKey{"Pre-Delay"};
    static constexpr Symbol kPostDelayKey{"Post-Delay"};
    static constexpr Symbol kScaleRangeKey{"Scale Range"};
    static constexpr Symbol kContributionRangeKey{"Contribution Range"};
    static constexpr Symbol kResourceGroupsKey{"Resource Groups"};

    ActingOverridablePropOwner();
    explicit ActingOverridablePropOwner(const Handle<PropertySet>& parent);
    // The other's own keys, and its parents.
    ActingOverridablePropOwner(const ActingOverridablePropOwner& other);
    // The other's own keys; this one keeps its parents.
    ActingOverridablePropOwner& operator=(const ActingOverridablePropOwner& other);
    virtual ~ActingOverridablePropOwner();

    [[nodiscard]] PropertySet& GetOverridableValues() const { return *mpOverridableValues; }
    // The handle that a level below takes as its parent. It is empty once this owner is gone.
    [[nodiscard]] Handle<PropertySet> GetOverridableHandle() const {
        return mpOverridableValues->GetHandle();
    }

    // Adds the parent unless it cannot be had or is already this set or one of its ancestors.
    void AddOverridableParent(const Handle<PropertySet>& parent);
    // The target gets a copy of this owner's own values, and the parent when it can be had; otherwise it
    // keeps the parents it had.
    void CopyOverridableValuesTo(ActingOverridablePropOwner& target, const Handle<PropertySet>& parent) const;
    void CreateOverridableKeys();

    [[nodiscard]] int GetPriority() const;
    [[nodiscard]] float GetFadeTime() const;
    [[nodiscard]] float GetPreDelay() const;
    [[nodiscard]] float GetPostDelay() const;
    // These create the key in this owner's own set when no level has a value of its kind. The address stays
    // valid while keys come and go, and a change through it lands on the level that holds the value.
    TRange<float>* GetScaleRange();
    TRange<float>* GetContributionRange();
    ResourceGroups* GetResourceGroups();

    // These store on this level, never on a parent.
    void SetPriority(int priority);
    void SetFadeTime(float seconds);
    void SetPreDelay(float seconds);
    void SetPostDelay(float seconds);

    // The owner's stored form: its property set. An anonymous parent is stored without a name, so reading
    // drops the empty parents that such names give.
    MetaResult SerializeValues(MetaStream& stream);

private:
    template <class T>
    T* GetOrCreate(Symbol key);

    std::unique_ptr<PropertySet> mpOverridableValues;
};

KESTRUNE_REFLECT(class, ResourceGroups);
KESTRUNE_REFLECT(class, ActingOverridablePropOwner);

}  // namespace kestrune
