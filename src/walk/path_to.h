// An agent's walking settings, mirrored from the keys of its property set: how far it has walked, how far one
// walk may go, its radius, and the direction from which other agents use it. Agents whose property set
// inherits "module_path_to.prop" carry one on their node under the empty name.

#pragma once

#include "core/math/vector.h"
#include "core/weak_ptr.h"
#include "meta/declare.h"
#include "props/key_bindings.h"

namespace kestrune {

class Agent;

inline constexpr Symbol kDistanceTraveled{"Distance Traveled"};
inline constexpr Symbol kMaxPathLength{"Max Path Length"};
inline constexpr Symbol kWalkRadius{"Walk Radius"};
inline constexpr Symbol kUseDirection{"Use Direction"};

class PathTo {
public:
    PathTo() = default;
    ~PathTo();
    PathTo(const PathTo&) = delete;
    PathTo& operator=(const PathTo&) = delete;

    // The members follow the agent's keys from now on.
    void SetAgent(Agent* agent);

    // The agent-module step, and the keys of the module's file.
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);
    static void FillDefaults(PropertySet& module);

    float mDistanceTraveled = 0.0f;
    float mMaxPathLength = 0.0f;
    float mRadius = 0.0f;
    Vector3 mUseDir;

private:
    friend void Describe(TypeBuilder<PathTo>& type);

    WeakPtr<Agent> mpAgent;
    KeyBindings<PathTo> mKeys{this};
};

KESTRUNE_REFLECT(class, PathTo);

}  // namespace kestrune
