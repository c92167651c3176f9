#include "walk/physics.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/console.h"
#include "core/frame_clock.h"
#include "meta/describe.h"
#include "scene/agent.h"
#include "scene/scene.h"

namespace kestrune::Physics {
namespace {

// Closer than this to the target, the agent is there already.
constexpr float kAtTargetSquared = 1e-8f;
// An update that moves a move of stopped mode by no more than this ends it.
constexpr float kRestDistance = 0.01f;
constexpr float kEarliestImpact = 1e-6f;
// Hops shorter than this stop shrinking.
constexpr float kShortestShrinkingHop = 0.1f;

class Manager final : public Periodic {
public:
    Manager() : Periodic(Order::eLast) {}
    void PeriodicCall() override;
};

struct Globals {
    // In the order in which the moves started.
    std::vector<std::unique_ptr<State>> mMoving;
    // Off the list, but perhaps still on the stack of the frame's pass.
    std::vector<std::unique_ptr<State>> mDiscarded;
    std::unique_ptr<Manager> mpManager;
    CallbackList mDoneMoving;
};

Globals& GetGlobals() {
    static Globals globals;
    return globals;
}

std::vector<std::unique_ptr<State>>::iterator FindEntry(const State* state) {
    auto& moving = GetGlobals().mMoving;
    return std::ranges::find_if(moving, [&](const auto& entry) { return entry.get() == state; });
}

State* FindState(const Agent& agent) {
    for (const auto& entry : GetGlobals().mMoving) {
        if (entry->GetAgent() == &agent) return entry.get();
    }
    return nullptr;
}

// Takes the state off the moving list; the manager deletes it later.
void Discard(State* state) {
    Globals& globals = GetGlobals();
    const auto entry = FindEntry(state);
    if (entry == globals.mMoving.end()) return;
    (*entry)->mbDiscarded = true;
    globals.mDiscarded.push_back(std::move(*entry));
    globals.mMoving.erase(entry);
}

// At most once per move; the agent may not survive the callbacks.
void CallDoneMoving(State& state) {
    Agent* agent = state.GetAgent();
    if (state.mbCallbacksCalled || !agent) return;
    state.mbCallbacksCalled = true;
    const String name = agent->GetName();
    GetGlobals().mDoneMoving.Call({&name, FindType<String>()});
}

float TimeScaleOf(const Agent& agent) {
    const Scene* scene = agent.GetScene();
    return scene ? scene->mTimeScale : 1.0f;
}

// A fresh state at the node's place, on the moving list; the earlier move is stopped first.
State& BeginMove(Agent& agent, bool driveNode, EndMode mode, float endTime) {
    Globals& globals = GetGlobals();
    auto& state = *globals.mMoving.emplace_back(std::make_unique<State>());
    state.mpAgent = &agent;
    state.mStartPos = state.mPos = agent.GetNode()->mLocalTransform.mTrans;
    state.mEndMode = mode;
    state.mEndTime = endTime;
    state.mbDriveNode = driveNode;
    state.mLastTime = GetFrameClock().GetExactTotalTime();
    return state;
}

// A move of no time: the agent is put on the target at the next update, and the move ends there.
void PutOnTarget(Agent& agent, const Throw& move) {
    State& state = BeginMove(agent, move.mbDriveNode, EndMode::eTime, 0.0f);
    state.mStartPos = move.mTarget;
    state.ComputeNextBounce(false);
}

void Launch(Agent& agent, const Throw& move, EndMode mode, std::optional<float> bounceElasticity) {
    if (!agent.GetNode()) return;
    const Vector3 delta = move.mTarget - agent.GetNode()->mLocalTransform.mTrans;
    StopMovingAgent(agent, false);
    if (delta.LengthSquared() < kAtTargetSquared) return;
    Vector3 velocity = delta * (1.0f / move.mTime);
    if (move.mbGravity) velocity.y = delta.y / move.mTime + 0.5f * kGravity * move.mTime;
    // A time so short that the velocity is no finite number, a denormal one say, is as good as none.
    if (!(move.mTime > 0.0f) || !IsFinite(velocity)) return PutOnTarget(agent, move);
    State& state = BeginMove(agent, move.mbDriveNode, mode, move.mTime);
    state.mElasticity = bounceElasticity.value_or(0.0f);
    state.mbBouncing = bounceElasticity.has_value();
    state.mAcceleration = move.mbGravity ? Vector3{0.0f, -kGravity, 0.0f} : Vector3{};
    state.mVelocity = velocity;
    state.ComputeNextBounce(false);
}

// The time that the speed gives for the distance; none when the agent is there or the speed is no speed.
std::optional<Throw> AtSpeed(const Agent& agent, const Throw& moveAtSpeed) {
    if (!agent.GetNode() || !(moveAtSpeed.mTime > 0.0f)) return std::nullopt;
    const float distance = Distance(agent.GetNode()->mLocalTransform.mTrans, moveAtSpeed.mTarget);
    if (!(distance > 0.0f)) return std::nullopt;
    Throw timed = moveAtSpeed;
    timed.mTime = distance / moveAtSpeed.mTime;
    return timed;
}

void Manager::PeriodicCall() {
    Globals& globals = GetGlobals();
    for (auto entry = globals.mMoving.size(); entry-- > 0;) {
        State& state = *globals.mMoving[entry];
        if (state.IsDone() || !state.GetAgent()) Discard(&state);
    }
    globals.mDiscarded.clear();
}

}  // namespace

EndMode EndModeFromText(std::string_view text) {
    return IsEqualNoCase(text, "time") ? EndMode::eTime : EndMode::eStopped;
}

Agent* State::GetAgent() const {
    return mpAgent.Get();
}

// Every hop of an elasticity of 1 rises and falls as the one before, so only the motion along the ground
// carries on from one to the next.
void State::SkipWholeHops() {
    const float hop = mFlightTime + mTimeToBounce;
    if (!mbBouncing || !(mTimeToBounce <= 0.0f) || !(hop > 0.0f)) return;
    const float skipped = std::floor(mFlightTime / hop) * hop;
    const Vector3 at = PositionAt(skipped);
    mStartPos = {at.x, mStartPos.y, at.z};
    mVelocity = {mVelocity.x + mAcceleration.x * skipped, mVelocity.y,
                 mVelocity.z + mAcceleration.z * skipped};
    mFlightTime -= skipped;
    mTimeToBounce += skipped;
}

Vector3 State::PositionAt(float t) const {
    return mStartPos + mVelocity * t + (mAcceleration * 0.5f) * t * t;
}

void State::ComputeNextBounce(bool atImpact) {
    if (!mbBouncing) {
        mTimeToBounce = -1.0f;
        mFlightTime = 0.0f;
        return;
    }
    float overshoot = 0.0f;
    if (atImpact) {
        const float impact = mFlightTime + mTimeToBounce;
        overshoot = -mTimeToBounce;
        mPos = mStartPos = PositionAt(impact);
        const Vector3 velocity = mVelocity + mAcceleration * impact;
        mVelocity = {velocity.x, -velocity.y * mElasticity, velocity.z};
        mFlightTime = overshoot;
    }
    // On the ground and not rising, the agent keeps to it, and where nothing lifts it there it slides along.
    if ((atImpact || mStartPos.y == 0.0f) && !(mVelocity.y > 0.0f)) {
        mStartPos.y = mVelocity.y = 0.0f;
        if (!(mAcceleration.y > 0.0f)) {
            mAcceleration.y = 0.0f;
            mbBouncing = false;
            return;
        }
    }
    // When the height a t^2 + b t + c next reaches the ground.
    const float a = 0.5f * mAcceleration.y, b = mVelocity.y, c = mStartPos.y;
    const float discriminant = b * b - 4.0f * a * c;
    float next = -1.0f;
    if (a != 0.0f && discriminant >= 0.0f) {
        const float root = std::sqrt(discriminant);
        for (const float t : {(root - b) / (2.0f * a), (-b - root) / (2.0f * a)}) {
            if (t > kEarliestImpact && (next < 0.0f || t < next)) next = t;
        }
    } else if (a == 0.0f && b < 0.0f && -c / b > kEarliestImpact) {
        next = -c / b;
    }
    if (next < 0.0f) {
        mbBouncing = false;
        return;
    }
    if (atImpact) {
        mTimeToBounce = next - overshoot;
    } else {
        mFlightTime = 0.0f;
        mTimeToBounce = next;
    }
    // Only falls shrink their hops towards none; an elasticity of none or less ends them at the contact.
    if (a != 0.0f && mElasticity > 0.0f && next < kShortestShrinkingHop) mElasticity = 1.0f;
}

void State::PeriodicCall() {
    Agent* agent = mpAgent.Get();
    if (mbDiscarded) return;
    if (!agent || !agent->GetNode()) {
        // The manager drops the move of a destroyed agent, without callbacks.
        mbCallbacksCalled = mbDone = true;
        return;
    }
    const double now = GetFrameClock().GetExactTotalTime();
    const float dt = static_cast<float>(now - mLastTime) * TimeScaleOf(*agent);
    const Vector3 before = mPos;
    const bool neverBounced = mFlightTime == mElapsed;
    mElapsed += dt;
    mFlightTime += dt;
    mTimeToBounce -= dt;
    if (mEndMode == EndMode::eTime && mElapsed >= mEndTime) {
        // The last flight ends where the move does, not later.
        const float overshoot = mElapsed - mEndTime;
        mbDone = true;
        mElapsed = mEndTime;
        mFlightTime = neverBounced ? mEndTime : mFlightTime - overshoot;
        mTimeToBounce += overshoot;
    }
    // A long frame can pass over several impacts: hops that still shrink last a tenth of a second at least,
    // and the whole hops that no longer change are passed over at once.
    while (mbBouncing && mTimeToBounce <= 0.0f) {
        ComputeNextBounce(true);
        if (mElasticity == 1.0f) SkipWholeHops();
    }
    mPos = PositionAt(mFlightTime);
    if (mbDriveNode) agent->GetNode()->SetLocalPosition(mPos);
    // An update in which no time passed says nothing about rest.
    if (mEndMode == EndMode::eStopped && dt > 0.0f && Distance(before, mPos) <= kRestDistance) mbDone = true;
    mLastTime = now;
    if (mbDone) CallDoneMoving(*this);
}

void MoveAgentTo(Agent& agent, const Throw& move) {
    Launch(agent, move, EndMode::eTime, std::nullopt);
}

void MoveAgentToBySpeed(Agent& agent, const Throw& moveAtSpeed) {
    if (const std::optional<Throw> move = AtSpeed(agent, moveAtSpeed)) MoveAgentTo(agent, *move);
}

void MoveAgentThrough(Agent& agent, const Throw& move, EndMode mode, std::optional<float> bounceElasticity) {
    Launch(agent, move, mode, bounceElasticity);
}

void MoveAgentThroughBySpeed(Agent& agent, const Throw& moveAtSpeed, EndMode mode,
                             std::optional<float> bounceElasticity) {
    if (const std::optional<Throw> move = AtSpeed(agent, moveAtSpeed))
        MoveAgentThrough(agent, *move, mode, bounceElasticity);
}

void MoveAgent(Agent& agent, const Vector3& velocity, const Vector3& acceleration, bool driveNode,
               EndMode mode, float endTime, std::optional<float> bounceElasticity) {
    if (!agent.GetNode()) return;
    StopMovingAgent(agent, false);
    State& state = BeginMove(agent, driveNode, mode, mode == EndMode::eTime ? endTime : 0.0f);
    state.mElasticity = bounceElasticity.value_or(0.0f);
    state.mbBouncing = bounceElasticity.has_value();
    state.mVelocity = velocity;
    state.mAcceleration = acceleration;
    state.ComputeNextBounce(false);
}

void StopMovingAgent(Agent& agent, bool callCallbacks) {
    State* state = FindState(agent);
    if (!state) return;
    if (callCallbacks) CallDoneMoving(*state);
    // Only the state found: a callback may have started the next move.
    Discard(state);
}

void StopAllMovingAgents(bool callCallbacks) {
    std::vector<State*> moving;
    for (const auto& entry : GetGlobals().mMoving) moving.push_back(entry.get());
    for (auto state = moving.rbegin(); state != moving.rend(); ++state) {
        if (FindEntry(*state) == GetGlobals().mMoving.end()) continue;
        if (callCallbacks) CallDoneMoving(**state);
        Discard(*state);
    }
}

Vector3 GetMovingAgentPos(Agent& agent) {
    if (const State* state = FindState(agent)) return state->GetPos();
    Log(Channel::kNone, "Warning, unable to locate physics positions for agent: {}\n", agent.GetName());
    return {};
}

bool IsMoving(const Agent& agent) {
    return FindState(agent) != nullptr;
}

CallbackList& GetDoneMovingCallbacks() {
    return GetGlobals().mDoneMoving;
}

void Initialize() {
    Globals& globals = GetGlobals();
    if (!globals.mpManager) globals.mpManager = std::make_unique<Manager>();
    // The moves end with the scenes, quietly.
    Scene::AddRemoveAllHook([] { StopAllMovingAgents(false); });
}

void Shutdown() {
    Globals& globals = GetGlobals();
    StopAllMovingAgents(false);
    globals.mDiscarded.clear();
    globals.mpManager.reset();
    globals.mDoneMoving.Clear();
}

}  // namespace kestrune::Physics
