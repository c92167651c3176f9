#include "walk/path_to.h"

#include "meta/describe.h"
#include "scene/agent.h"

namespace kestrune {

void Describe(TypeBuilder<PathTo>& type) {
    type.Member("mDistanceTraveled", &PathTo::mDistanceTraveled)
        .Member("mMaxPathLength", &PathTo::mMaxPathLength)
        .Member("mRadius", &PathTo::mRadius)
        .Member("mUseDir", &PathTo::mUseDir);
}

PathTo::~PathTo() = default;

void PathTo::SetAgent(Agent* agent) {
    mKeys.Detach();
    mpAgent = agent;
    PropertySet* props = agent ? agent->GetProps() : nullptr;
    if (!props) return;
    mKeys.Attach(*props)
        .Bind(kDistanceTraveled, &PathTo::mDistanceTraveled)
        .Bind(kMaxPathLength, &PathTo::mMaxPathLength)
        .Bind(kWalkRadius, &PathTo::mRadius)
        .Bind(kUseDirection, &PathTo::mUseDir)
        .CallAll();
}

void PathTo::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module) || !agent.GetNode()) return;
    agent.GetNode()->AddObject(std::make_unique<PathTo>())->SetAgent(&agent);
}

void PathTo::FillDefaults(PropertySet& module) {
    module.Set(kDistanceTraveled, 0.0f);
    module.Set(kMaxPathLength, 1000.0f);
    module.Set(kWalkRadius, 0.5f);
    module.Set(kUseDirection, Vector3{0, 0, 1});
}

}  // namespace kestrune
