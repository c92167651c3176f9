// Light instances, light groups and the scene's lists of them.

#include "scene/lights.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "meta/describe.h"
#include "scene/agent.h"
#include "scene/node.h"
#include "scene/scene.h"

namespace kestrune {
namespace {

constexpr Symbol kLightColorKey{"Light Color"};
constexpr Symbol kLightBumpLightKey{"Light Bump Light"};
constexpr Symbol kLightIntensityKey{"Light Intensity"};
constexpr Symbol kLightBumpIntensityKey{"Light Bump Intensity"};
constexpr Symbol kLightMaxDistanceKey{"Light Max Distance"};
constexpr Symbol kLightDimmerKey{"Light Dimmer"};
constexpr Symbol kLightTypeKey{"Light Type"};
constexpr Symbol kLightTurnedOnKey{"Light Turned On"};
constexpr Symbol kDynamicOnLightMapKey{"Dynamic on LightMap"};

constexpr float kFarthest = 1000000.0f;
constexpr float kFarthestBumpSquared = 1e16f;

float DistanceTo(const LightInstance& light, const Vector3& position) {
    const Agent* agent = light.GetAgent();
    const Vector3 offset = (agent ? agent->GetWorldPosition() : Vector3()) - position;
    return std::sqrt(Dot(offset, offset));
}

// The N nearest lights offered so far, in order; strict comparisons keep the earlier of two at one distance
// in front. What it is given stays where nothing nearer is offered; a distance that is no number, of a light
// or a place that is none, is never the nearer.
template <int N>
class Nearest {
public:
    explicit Nearest(std::array<const LightInstance*, N>& lights) : mLights(lights) { mBest.fill(kFarthest); }

    void Offer(const LightInstance& light, float distance) {
        if (!(distance < mBest[N - 1])) return;
        int place = N - 1;
        while (place > 0 && distance < mBest[place - 1]) {
            mBest[place] = mBest[place - 1];
            mLights[place] = mLights[place - 1];
            --place;
        }
        mBest[place] = distance;
        mLights[place] = &light;
    }

private:
    std::array<const LightInstance*, N>& mLights;
    std::array<float, N> mBest;
};

// The nearest point bump light, and the nearest directional one, of the lights offered that are on.
class NearestBump {
public:
    void Offer(const LightInstance& light, float distance) {
        if (!light.mbBumpLight) return;
        const float squared = distance * distance;
        if (light.mLightType.mLightType == LightType::kPoint && squared < mPointSquared) {
            mPointSquared = squared;
            mpPoint = &light;
        } else if (light.mLightType.mLightType == LightType::kDirectional && squared < mDirectionalSquared) {
            mDirectionalSquared = squared;
            mpDirectional = &light;
        }
    }
    [[nodiscard]] const LightInstance* Get() const { return mpPoint ? mpPoint : mpDirectional; }

private:
    const LightInstance* mpPoint = nullptr;
    const LightInstance* mpDirectional = nullptr;
    float mPointSquared = kFarthestBumpSquared;
    float mDirectionalSquared = kFarthestBumpSquared;
};

}  // namespace

void LightModuleDefaults(PropertySet& module) {
    module.Set(kLightColorKey, Color{1, 1, 1, 1});
    module.Set(kLightBumpLightKey, true);
    module.Set(kLightIntensityKey, 1.0f);
    module.Set(kLightBumpIntensityKey, 1.0f);
    module.Set(kLightMaxDistanceKey, 2.0f);
    module.Set(kLightDimmerKey, 1.0f);
    module.Set(kLightTypeKey, LightType{LightType::kPoint});
    module.Set(kLightGroupsKey, Set<String>{String(Scene::kDefaultLightGroup)});
    module.Set(kLightTurnedOnKey, true);
    module.Set(kDynamicOnLightMapKey, false);
}

// Light instances

void Describe(TypeBuilder<LightInstance>& type) {
    type.Member("mpAgent", &LightInstance::mpAgent)
        .Member("mColor", &LightInstance::mColor)
        .Member("mIntensity", &LightInstance::mIntensity)
        .Member("mMaxDistance", &LightInstance::mMaxDistance)
        .Member("mDimmer", &LightInstance::mDimmer)
        .Member("mLightType", &LightInstance::mLightType)
        .Member("mGroups", &LightInstance::mGroups)
        .Member("mbDynamicOnLightMap", &LightInstance::mbDynamicOnLightMap);
}

void LightInstance::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module) || !agent.GetNode()) return;
    agent.GetNode()->AddObject(std::make_unique<LightInstance>(agent));
}

LightInstance::LightInstance(Agent& agent) : mpAgent(&agent), mpScene(agent.GetScene()) {
    mColor = {0, 0, 0, 1};
    mMaxDistance = 1.0f;
    if (PropertySet* props = agent.GetProps()) {
        mKeys.Attach(*props)
            .Bind(kLightColorKey, &LightInstance::mColor)
            .Bind(kLightBumpLightKey, &LightInstance::mbBumpLight)
            .Bind(kLightIntensityKey, &LightInstance::mIntensity)
            .Bind(kLightBumpIntensityKey, &LightInstance::mBumpIntensity)
            .Bind(kLightMaxDistanceKey, &LightInstance::mMaxDistance)
            .Bind(kLightDimmerKey, &LightInstance::mDimmer)
            .Bind(kLightTypeKey, &LightInstance::mLightType)
            .Bind(kLightGroupsKey, &LightInstance::SetGroups)
            .Bind(kLightTurnedOnKey, &LightInstance::mbTurnedOn)
            .Bind(kDynamicOnLightMapKey, &LightInstance::mbDynamicOnLightMap)
            .CallAll();
    }
    if (Scene* scene = mpScene.Get()) scene->AddLightInstance(this);
}

LightInstance::~LightInstance() {
    mKeys.Detach();
    if (Scene* scene = mpScene.Get()) scene->RemoveLightInstance(this);
}

Agent* LightInstance::GetAgent() const {
    return mpAgent.Get();
}

Vector3 LightInstance::GetDirection() const {
    const Agent* agent = mpAgent.Get();
    return agent ? agent->GetWorldTransform().mRot * Vector3{0, 0, 1} : Vector3{0, 0, 1};
}

Vector3 LightInstance::GetPosition() const {
    const Agent* agent = mpAgent.Get();
    if (!agent) return {};
    switch (mLightType.mLightType) {
    case LightType::kDirectional:
        return agent->GetWorldPosition() - GetDirection() * 1000.0f;
    case LightType::kPoint:
    case LightType::kAmbient:
        return agent->GetWorldPosition();
    default:
        return {};
    }
}

void LightInstance::LeaveGroups() {
    Scene* scene = mpScene.Get();
    if (!scene) return;
    for (const String& name : mGroups) {
        if (LightGroup* group = scene->GetLightGroup(name)) group->RemoveLight(this);
    }
}

void LightInstance::SetGroups(const Set<String>& groups) {
    LeaveGroups();
    if (&groups != &mGroups) mGroups = groups;
    Scene* scene = mpScene.Get();
    if (!scene) return;
    for (const String& name : mGroups) scene->GetLightGroup(name, true)->AddLight(this);
}

// Light groups

LightGroup::~LightGroup() {
    mLights.clear();
}

void LightGroup::AddLight(LightInstance* light) {
    mLights.push_back(light);
    mbLightsChanged = true;
}

void LightGroup::RemoveLight(const LightInstance* light) {
    const auto removed = std::remove(mLights.begin(), mLights.end(), light);
    if (removed == mLights.end()) return;
    mLights.erase(removed, mLights.end());
    mbLightsChanged = true;
}

void LightGroup::PeriodicCall() {
    const auto positionOf = [](const LightInstance* light) {
        const Agent* agent = light->GetAgent();
        return agent ? agent->GetWorldPosition() : Vector3();
    };
    if (!mbLightsChanged && mLightPositions.size() == mLights.size()) {
        mbLightsMoved = false;
        for (std::size_t i = 0; i < mLights.size(); ++i) {
            const Vector3 position = positionOf(mLights[i]);
            const Vector3 moved = position - mLightPositions[i];
            if (Dot(moved, moved) >= 1e-8f) {
                mbLightsMoved = true;
                mLightPositions[i] = position;
            }
        }
        return;
    }
    mbLightsChanged = false;
    mbLightsMoved = true;
    mLightPositions.clear();
    for (const LightInstance* light : mLights) mLightPositions.push_back(positionOf(light));
}

// Keeps the N nearest in order; strict comparisons keep the earlier of two at one distance in front.
template <int N>
void LightGroup::FindNearest(const Vector3& position, int type,
                             std::array<const LightInstance*, N>& lights) const {
    Nearest<N> nearest(lights);
    for (const LightInstance* light : mLights) {
        if (light->mbTurnedOn && light->mLightType.mLightType == type)
            nearest.Offer(*light, DistanceTo(*light, position));
    }
}

void LightGroup::FindNearestDirectional(const Vector3& position, const LightInstance*& light) const {
    std::array<const LightInstance*, 1> found{light};
    FindNearest<1>(position, LightType::kDirectional, found);
    light = found[0];
}

void LightGroup::FindTwoNearestPoint(const Vector3& position, const LightInstance*& first,
                                     const LightInstance*& second) const {
    std::array<const LightInstance*, 2> found{first, second};
    FindNearest<2>(position, LightType::kPoint, found);
    first = found[0];
    second = found[1];
}

void LightGroup::FindThreeNearestPoint(const Vector3& position, const LightInstance*& first,
                                       const LightInstance*& second, const LightInstance*& third) const {
    std::array<const LightInstance*, 3> found{};
    FindNearest<3>(position, LightType::kPoint, found);
    first = found[0];
    second = found[1];
    third = found[2];
}

void LightGroup::FindNearestAmbient(const Vector3& position, const LightInstance*& light) const {
    std::array<const LightInstance*, 1> found{};
    FindNearest<1>(position, LightType::kAmbient, found);
    light = found[0];
}

const LightInstance* LightGroup::FindNearestBumpLight(const Vector3& position) const {
    NearestBump nearest;
    for (const LightInstance* light : mLights) {
        if (light->mbBumpLight && light->mbTurnedOn) nearest.Offer(*light, DistanceTo(*light, position));
    }
    return nearest.Get();
}

void LightGroup::GetShaderLights(const Vector3& position, const LightInstance*& point0,
                                 const LightInstance*& point1, const LightInstance*& directional,
                                 const LightInstance*& bump) const {
    FindTwoNearestPoint(position, point0, point1);
    FindNearestDirectional(position, directional);
    bump = FindNearestBumpLight(position);
    if (point1 == bump) std::swap(point0, point1);
}

// One walk that measures each light once chooses as the searches one after another do.
LightGroup::Choice LightGroup::Choose(const Vector3& position) const {
    std::array<const LightInstance*, 3> points{};
    std::array<const LightInstance*, 1> directional{}, ambient{};
    Nearest<3> nearestPoints(points);
    Nearest<1> nearestDirectional(directional), nearestAmbient(ambient);
    NearestBump nearestBump;
    for (const LightInstance* light : mLights) {
        if (!light->mbTurnedOn) continue;
        const float distance = DistanceTo(*light, position);
        switch (light->mLightType.mLightType) {
        case LightType::kPoint:
            nearestPoints.Offer(*light, distance);
            break;
        case LightType::kDirectional:
            nearestDirectional.Offer(*light, distance);
            break;
        case LightType::kAmbient:
            nearestAmbient.Offer(*light, distance);
            break;
        default:
            break;
        }
        nearestBump.Offer(*light, distance);
    }
    return {.mpPoint0 = points[0],
            .mpPoint1 = points[1],
            .mpPoint2 = points[2],
            .mpDirectional = directional[0],
            .mpAmbient = ambient[0],
            .mpBump = nearestBump.Get()};
}

// The scene's lists

void Scene::AddLightInstance(LightInstance* light) {
    if (light && !mLightInstances.Contains(light)) mLightInstances.PushBack(light);
}

void Scene::RemoveLightInstance(LightInstance* light) {
    if (!light) return;
    if (mLightInstances.Contains(light)) mLightInstances.Remove(light);
    for (const String& name : light->GetGroups()) {
        if (LightGroup* group = GetLightGroup(name)) group->RemoveLight(light);
    }
}

LightGroup* Scene::GetLightGroup(const String& name, bool create) {
    for (LightGroup& group : mLightGroups) {
        if (group.mName == name) return &group;
    }
    if (!create) return nullptr;
    auto* group = new LightGroup();
    group->mName = name;
    mLightGroups.PushBack(group);
    return group;
}

void Scene::DeleteLightGroups() {
    mLightGroups.DeleteAll();
}

}  // namespace kestrune
