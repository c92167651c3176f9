// What an agent does to the cursor while the cursor lies over it: the rollover module gives each agent that
// inherits "module_rollover.prop" a Rollover, which follows "Rollover Cursor Props" and holds one lock on
// that property set, so that the cursor's look for the agent stays loaded. The hand-over itself is the
// cursor's; the other rollover keys are read by the rollover script functions.

#pragma once

#include "core/weak_ptr.h"
#include "meta/declare.h"
#include "props/key_bindings.h"

namespace kestrune {

class Agent;

inline constexpr Symbol kRolloverCursorPropsKey{"Rollover Cursor Props"};
inline constexpr Symbol kRolloverMeshKey{"Rollover Mesh"};
inline constexpr Symbol kRolloverTextKey{"Rollover Text"};
inline constexpr Symbol kRolloverTextColorKey{"Rollover Text Color"};
inline constexpr Symbol kRolloverTextBackgroundColorKey{"Rollover Text Background Color"};

class Rollover {
public:
    Rollover() = default;
    Rollover(const Rollover&) = delete;
    Rollover& operator=(const Rollover&) = delete;
    ~Rollover();

    void SetAgent(Agent& agent);
    [[nodiscard]] Agent* GetAgent() const;
    // Moves the lock from the old set to the new one.
    void SetCursorProps(const Handle<PropertySet>& props);
    [[nodiscard]] const Handle<PropertySet>& GetCursorProps() const { return mhCursorProps; }

    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);
    // The module's keys but "Rollover Mesh", whose type the renderer adds.
    static void FillModuleDefaults(PropertySet& module);

private:
    WeakPtr<Agent> mpAgent;
    HandleLock<PropertySet> mhCursorProps;
    KeyBindings<Rollover> mKeys{this};
};

KESTRUNE_REFLECT_OPAQUE(class, Rollover);

}  // namespace kestrune
