// The lights of a scene. An agent whose set inherits the light module carries a LightInstance, which follows
// its keys and belongs to the scene's light list and to the named light groups of its "Light Groups" key.
// Drawing takes its lights from one group, the nearest of each kind to the thing drawn. Group names are
// case-sensitive. The scene owns its groups; the groups do not own their lights.

#pragma once

#include <vector>

#include "core/math/color.h"
#include "core/math/vector.h"
#include "core/weak_ptr.h"
#include "engine/periodic.h"
#include "meta/containers/array.h"
#include "meta/containers/map.h"
#include "meta/declare.h"
#include "props/key_bindings.h"

namespace kestrune {

class Agent;
class Scene;

struct LightType {
    enum : int { kDirectional, kPoint, kAmbient };
    int mLightType = 0;
};

KESTRUNE_REFLECT(class, LightType);

class LightInstance : public ListNode<LightInstance> {
public:
    // The light module's set-up.
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);

    // Follows the agent's keys from now on, and enters the scene's list and the groups of its key.
    explicit LightInstance(Agent& agent);
    LightInstance(const LightInstance&) = delete;
    LightInstance& operator=(const LightInstance&) = delete;
    ~LightInstance();

    [[nodiscard]] Agent* GetAgent() const;
    // The node's +Z axis in the world.
    [[nodiscard]] Vector3 GetDirection() const;
    // Point and ambient lights stand at the agent; a directional one 1000 units behind it; others nowhere.
    [[nodiscard]] Vector3 GetPosition() const;
    void SetGroups(const Set<String>& groups);
    [[nodiscard]] const Set<String>& GetGroups() const { return mGroups; }

    Color mColor{0, 0, 0, 1};
    bool mbBumpLight = true;
    float mIntensity = 1.0f;
    float mBumpIntensity = 1.0f;
    float mMaxDistance = 1.0f;
    float mDimmer = 1.0f;
    LightType mLightType{LightType::kPoint};
    bool mbTurnedOn = true;
    bool mbDynamicOnLightMap = false;

private:
    friend void Describe(TypeBuilder<LightInstance>& type);

    void LeaveGroups();

    WeakPtr<Agent> mpAgent;
    WeakPtr<Scene> mpScene;
    Set<String> mGroups;
    KeyBindings<LightInstance> mKeys{this};
};

// The description makes no lights: a light exists only through the light module, with its agent.
KESTRUNE_REFLECT(class, LightInstance);

class LightGroup : public Periodic, public ListNode<LightGroup> {
public:
    // The lights that a draw takes: none is null.
    struct Choice {
        const LightInstance* mpPoint0 = nullptr;
        const LightInstance* mpPoint1 = nullptr;
        const LightInstance* mpPoint2 = nullptr;
        const LightInstance* mpDirectional = nullptr;
        const LightInstance* mpAmbient = nullptr;
        const LightInstance* mpBump = nullptr;
    };

    LightGroup() = default;
    ~LightGroup() override;

    // No test for a light that is there already.
    void AddLight(LightInstance* light);
    // Every entry of the light.
    void RemoveLight(const LightInstance* light);
    // Notes whether a light moved since the last frame.
    void PeriodicCall() override;

    // The nearest lights that are on, of one kind each; of two at one distance the earlier member. A light
    // a million units away or farther is never chosen. Where the searches for the directional light and the
    // two point lights find none, they keep what they were given; the others start from none.
    void FindNearestDirectional(const Vector3& position, const LightInstance*& light) const;
    void FindTwoNearestPoint(const Vector3& position, const LightInstance*& first,
                             const LightInstance*& second) const;
    void FindThreeNearestPoint(const Vector3& position, const LightInstance*& first,
                               const LightInstance*& second, const LightInstance*& third) const;
    void FindNearestAmbient(const Vector3& position, const LightInstance*& light) const;
    // The nearest point bump light, or else the nearest directional one.
    [[nodiscard]] const LightInstance* FindNearestBumpLight(const Vector3& position) const;
    // Two point lights, the directional and the bump light; the bump light goes first when it is a point.
    void GetShaderLights(const Vector3& position, const LightInstance*& point0, const LightInstance*& point1,
                         const LightInstance*& directional, const LightInstance*& bump) const;
    // The choice of the direct road: three points, a directional and an ambient light.
    [[nodiscard]] Choice Choose(const Vector3& position) const;

    [[nodiscard]] const std::vector<LightInstance*>& GetLights() const { return mLights; }
    [[nodiscard]] bool HaveLightsMoved() const { return mbLightsMoved; }

    String mName;

private:
    template <int N>
    void FindNearest(const Vector3& position, int type, std::array<const LightInstance*, N>& lights) const;

    std::vector<LightInstance*> mLights;
    std::vector<Vector3> mLightPositions;
    bool mbLightsMoved = false;
    bool mbLightsChanged = false;
};

// The light module's default keys.
void LightModuleDefaults(PropertySet& module);

// The light module's set of the lighting groups that a light lights.
inline constexpr Symbol kLightGroupsKey{"Light Groups"};

}  // namespace kestrune
