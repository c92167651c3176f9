// The group "LuaPhysics": agents thrown to or through a point, or set moving with a velocity, and the script
// functions that hear when such a move ends. An agent that does not resolve is left alone.

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "script/lua_function.h"
#include "script/script_call.h"
#include "walk/physics.h"

namespace kestrune {
namespace {

constexpr float kDefaultElasticity = 0.5f;

// The ground flag and the elasticity after it, each read only when the call reaches it.
std::optional<float> Bounce(const ScriptCall& call, int groundIndex) {
    if (call.GetArgumentCount() < groundIndex || !call.Bool(groundIndex)) return std::nullopt;
    return call.GetArgumentCount() > groundIndex ? call.Number(groundIndex + 1) : kDefaultElasticity;
}

Physics::Throw ThrowArguments(const ScriptCall& call) {
    return {.mTarget = call.Vector(2),
            .mTime = call.Number(3),
            .mbDriveNode = call.Bool(4),
            .mbGravity = call.Bool(5)};
}

// PhysicsSetDoneMovingCallback(name): the function that the global holds now, called with the agent's name
int PhysicsSetDoneMovingCallback(ScriptCall& call) {
    const String name = call.Text(1);
    Physics::GetDoneMovingCallbacks().Add(std::make_unique<LUAFunction>(name));
    return call.Return();
}

// PhysicsMoveAgentToByTime(agent, position, time, drive node, gravity), and the same by speed
template <void (*kMove)(Agent&, const Physics::Throw&)>
int MoveTo(ScriptCall& call) {
    const Physics::Throw move = ThrowArguments(call);
    Agent* agent = LuaToAgent(call.GetState(), 1);
    if (agent) kMove(*agent, move);
    return call.Return();
}

// PhysicsMoveAgentThroughByTime(agent, position, time, drive node, gravity, end mode, end time [, ground
// [, elasticity]]), and the same by speed. The end time has no effect.
template <void (*kMove)(Agent&, const Physics::Throw&, Physics::EndMode, std::optional<float>)>
int MoveThrough(ScriptCall& call) {
    const Physics::Throw move = ThrowArguments(call);
    const Physics::EndMode mode = Physics::EndModeFromText(call.Text(6));
    const std::optional<float> bounce = Bounce(call, 8);
    Agent* agent = LuaToAgent(call.GetState(), 1);
    if (agent) kMove(*agent, move, mode, bounce);
    return call.Return();
}

// PhysicsMoveAgent(agent, velocity, acceleration, drive node, end mode, end time [, ground [, elasticity]])
int PhysicsMoveAgent(ScriptCall& call) {
    const Vector3 velocity = call.Vector(2), acceleration = call.Vector(3);
    const bool driveNode = call.Bool(4);
    const Physics::EndMode mode = Physics::EndModeFromText(call.Text(5));
    const float endTime = call.Number(6);
    const std::optional<float> bounce = Bounce(call, 7);
    Agent* agent = LuaToAgent(call.GetState(), 1);
    if (agent) Physics::MoveAgent(*agent, velocity, acceleration, driveNode, mode, endTime, bounce);
    return call.Return();
}

// PhysicsStopMovingAgent(agent [, call callbacks])
int PhysicsStopMovingAgent(ScriptCall& call) {
    Agent* agent = LuaToAgent(call.GetState(), 1);
    const bool callCallbacks = call.Bool(2);
    if (agent) Physics::StopMovingAgent(*agent, callCallbacks);
    return call.Return();
}

// PhysicsStopAllMovingAgents([call callbacks])
int PhysicsStopAllMovingAgents(ScriptCall& call) {
    const bool callCallbacks = call.Bool(1);
    call.Return();
    Physics::StopAllMovingAgents(callCallbacks);
    return 0;
}

// PhysicsGetMovingAgentPos(agent) -> where the move has the agent now
int PhysicsGetMovingAgentPos(ScriptCall& call) {
    Agent* agent = LuaToAgent(call.GetState(), 1);
    return call.Return(agent ? Physics::GetMovingAgentPos(*agent) : Vector3{});
}

ScriptFunctionEntry gFunctions[] = {
    {"PhysicsSetDoneMovingCallback", Bind<PhysicsSetDoneMovingCallback>},
    {"PhysicsMoveAgentToByTime", Bind<MoveTo<Physics::MoveAgentTo>>},
    // PhysicsMoveAgentToBySpeed(agent, position, speed, drive node, gravity): PhysicsMoveAgentToByTime at a
    // speed
    {"PhysicsMoveAgentToBySpeed", Bind<MoveTo<Physics::MoveAgentToBySpeed>>},
    {"PhysicsMoveAgentThroughByTime", Bind<MoveThrough<Physics::MoveAgentThrough>>},
    // PhysicsMoveAgentThroughBySpeed(agent, position, speed, drive node, gravity, end mode, end time [,
    // ground [, elasticity]]): PhysicsMoveAgentThroughByTime at a speed
    {"PhysicsMoveAgentThroughBySpeed", Bind<MoveThrough<Physics::MoveAgentThroughBySpeed>>},
    {"PhysicsMoveAgent", Bind<PhysicsMoveAgent>},
    {"PhysicsStopMovingAgent", Bind<PhysicsStopMovingAgent>},
    {"PhysicsStopAllMovingAgents", Bind<PhysicsStopAllMovingAgents>},
    {"PhysicsGetMovingAgentPos", Bind<PhysicsGetMovingAgentPos>},
};

}  // namespace

ScriptFunctionGroup gLuaPhysics{"LuaPhysics", gFunctions};

}  // namespace kestrune
