#include "scene/rollover.h"

#include "core/math/color.h"
#include "scene/agent.h"

namespace kestrune {

Rollover::~Rollover() {
    mKeys.Detach();
}

Agent* Rollover::GetAgent() const {
    return mpAgent.Get();
}

void Rollover::SetAgent(Agent& agent) {
    mpAgent = &agent;
    mKeys.Attach(agent.mhProps).Bind(kRolloverCursorPropsKey, &Rollover::SetCursorProps).CallAll();
}

void Rollover::SetCursorProps(const Handle<PropertySet>& props) {
    mhCursorProps = props;
}

void Rollover::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module) || !agent.GetNode()) return;
    auto rollover = std::make_unique<Rollover>();
    rollover->SetAgent(agent);
    agent.GetNode()->AddObject(std::move(rollover));
}

void Rollover::FillModuleDefaults(PropertySet& module) {
    module.Set(kRolloverCursorPropsKey, Handle<PropertySet>());
    module.Set(kRolloverTextKey, String());
    module.Set(kRolloverTextColorKey, Color{0, 0, 0, 1});
    module.Set(kRolloverTextBackgroundColorKey, Color{0, 0, 0, 1});
}

}  // namespace kestrune
