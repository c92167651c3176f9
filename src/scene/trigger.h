// A trigger turns an agent into a region that notices the other agents of its scene. Each frame, after the
// movers, every enabled trigger tests its agent's selection box against the boxes of the scene's other
// selectables, or of one named agent only, and calls a script function when one comes inside and another when
// it leaves. The trigger module gives one to each agent that inherits "module_trigger.prop", whose parent is
// the selectable module, so the agent has the box that it tests with.
//
// The callbacks may destroy anything, the trigger itself included: the walks survive it, and a selectable
// that goes leaves every trigger's occupants on the way, without a callback.

#pragma once

#include <vector>

#include "core/linked_list.h"
#include "core/string.h"
#include "core/weak_ptr.h"
#include "meta/declare.h"
#include "props/key_bindings.h"

namespace kestrune {

class Agent;
class Selectable;

inline constexpr Symbol kTriggerEnteredCallbackKey{"Trigger Entered Callback"};
inline constexpr Symbol kTriggerExitedCallbackKey{"Trigger Exited Callback"};
inline constexpr Symbol kTriggerTargetNameKey{"Trigger Target Name"};
inline constexpr Symbol kTriggerEnabledKey{"Trigger Enabled"};

class Trigger : public ListNode<Trigger>, public WeakPointerID<Trigger> {
public:
    Trigger();
    Trigger(const Trigger&) = delete;
    Trigger& operator=(const Trigger&) = delete;
    ~Trigger();

    // Follows the agent's four trigger keys from now on.
    void SetAgent(Agent& agent);
    [[nodiscard]] Agent* GetAgent() const { return mpAgent.Get(); }

    // Every trigger, oldest first.
    static void UpdateAll();
    void Update();

    // The selectables inside, in the order in which they came.
    [[nodiscard]] const std::vector<const Selectable*>& GetOccupants() const { return mOccupants; }
    // Without a callback.
    void RemoveOccupant(const Selectable& selectable);

    // The agent's selectable leaves the occupants of every trigger of another agent, without callbacks.
    static void OnAgentDestroyed(const Agent& agent);
    // The selectable leaves the occupants of every trigger, without callbacks; its destructor calls this.
    static void RemoveSelectableEverywhere(const Selectable& selectable);
    // Every trigger forgets its occupants, without callbacks.
    static void ClearAllOccupants();

    // The trigger module: the set-up of an agent and the module's default keys, behind the selectable
    // module's as a parent.
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);
    static void FillModuleDefaults(PropertySet& module);

    String mEnteredCallback;
    String mExitedCallback;
    String mTargetName;
    bool mbEnabled = true;

private:
    // Whether the other is inside now; calls the script when that changed.
    bool TestOccupant(const Selectable& self, const Selectable& other);
    void CallCallback(const Selectable& other, bool entered);

    WeakPtr<Agent> mpAgent;
    std::vector<const Selectable*> mOccupants;
    KeyBindings<Trigger> mKeys{this};
};

KESTRUNE_REFLECT(class, Trigger);

}  // namespace kestrune
