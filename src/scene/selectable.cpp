#include "scene/selectable.h"

#include "engine/game_window.h"

#include "scene/agent.h"
#include "scene/agent_modules.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/trigger.h"

namespace kestrune {
namespace {

constexpr float kRayLength = 10000.0f;
constexpr float kNoDistance = 10000000.0f;
constexpr int kNoPriority = -10000;

LinkedList<Selectable>& GetList() {
    static LinkedList<Selectable> list;
    return list;
}

// Outcodes of a point against the box, one bit per side that it lies beyond; a coordinate that is no number
// lies beyond both sides, so that such a point is inside no box and no segment to it enters one.
enum Outcode : unsigned {
    kAboveY = 1,
    kBelowY = 2,
    kBelowX = 4,
    kAboveX = 8,
    kBelowZ = 16,
    kAboveZ = 32,
};

unsigned OutcodeOf(const BoundingBox& box, const Vector3& p) {
    unsigned code = 0;
    if (!(p.x >= box.mMin.x)) code |= kBelowX;
    if (!(p.x <= box.mMax.x)) code |= kAboveX;
    if (!(p.y >= box.mMin.y)) code |= kBelowY;
    if (!(p.y <= box.mMax.y)) code |= kAboveY;
    if (!(p.z >= box.mMin.z)) code |= kBelowZ;
    if (!(p.z <= box.mMax.z)) code |= kAboveZ;
    return code;
}

float Axis(const Vector3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

bool Within(const BoundingBox& box, const Vector3& p, int axis) {
    return Axis(p, axis) >= Axis(box.mMin, axis) && Axis(p, axis) <= Axis(box.mMax, axis);
}

}  // namespace

std::optional<float> EnterBox(const BoundingBox& box, const Vector3& from, const Vector3& to) {
    if (OutcodeOf(box, to) == 0) return 1.0f;
    return CrossBox(box, from, to);
}

std::optional<float> CrossBox(const BoundingBox& box, const Vector3& from, const Vector3& to) {
    const unsigned start = OutcodeOf(box, from), end = OutcodeOf(box, to);
    if (start & end) return std::nullopt;
    struct Face {
        unsigned mBit;
        int mAxis;
        bool mbMax;
    };
    static constexpr Face kFaces[] = {{kBelowX, 0, false}, {kAboveX, 0, true},  {kBelowY, 1, false},
                                      {kAboveY, 1, true},  {kBelowZ, 2, false}, {kAboveZ, 2, true}};
    const unsigned crossed = start ^ end;
    float best = 2.0f;
    for (const Face& face : kFaces) {
        if (!(crossed & face.mBit)) continue;
        const float plane = Axis(face.mbMax ? box.mMax : box.mMin, face.mAxis);
        const float u = (plane - Axis(from, face.mAxis)) / (Axis(to, face.mAxis) - Axis(from, face.mAxis));
        const Vector3 point = from + (to - from) * u;
        const int a = (face.mAxis + 1) % 3, b = (face.mAxis + 2) % 3;
        if (Within(box, point, a) && Within(box, point, b) && u < best) best = u;
    }
    if (best == 2.0f) return std::nullopt;
    return best;
}

std::optional<PickRay> GetPickRay(const Camera& camera, Node& node, int x, int y) {
    Agent* cameraAgent = camera.GetAgent();
    if (!cameraAgent || !cameraAgent->GetNode()) return std::nullopt;
    const Vector3 origin = cameraAgent->GetNode()->GetGlobalTransform().mTrans;
    const Vector3 direction = camera.ScreenPosToWorldDirection(x, y);
    const Transform& space = node.GetGlobalTransform();
    const Vector3 from = space.ToLocal(origin);
    const Vector3 along = space.mRot.Conjugate() * direction;
    return PickRay{from, from + along * kRayLength};
}

Selectable::Selectable() {
    GetList().PushBack(this);
}

Selectable::~Selectable() {
    Trigger::RemoveSelectableEverywhere(*this);
    mKeys.Detach();
    GetList().Remove(this);
}

Agent* Selectable::GetAgent() const {
    return mpAgent.Get();
}

void Selectable::SetAgent(Agent& agent) {
    mpAgent = &agent;
    mKeys.Attach(agent.mhProps)
        .Bind<Vector3>(kExtentsMinKey, [this](const Vector3& min) { mBoundingBox.mMin = min; })
        .Bind<Vector3>(kExtentsMaxKey, [this](const Vector3& max) { mBoundingBox.mMax = max; })
        .Bind(kSelectionColorKey, &Selectable::mSelectionColor)
        .Bind(kGameSelectableKey, &Selectable::mbGameSelectable)
        .CallAll();
}

const LinkedList<Selectable>& Selectable::GetAll() {
    return GetList();
}

Selectable* Selectable::GetSelectableAtScreenPos(int x, int y, bool gameSelectableOnly) {
    Selectable* best = nullptr;
    float bestDistance = kNoDistance;
    int bestPriority = kNoPriority;
    for (Selectable& selectable : GetList()) {
        Agent* agent = selectable.GetAgent();
        Scene* scene = agent ? agent->GetScene() : nullptr;
        Camera* camera = agent ? agent->GetSceneCamera() : nullptr;
        if (!scene || !camera || !agent->GetNode() || agent->IsHidden() || scene->mbHidden) continue;
        if (camera->GetAgent() == agent) continue;
        if (gameSelectableOnly && !selectable.mbGameSelectable) continue;
        if (!scene->IsInputEnabled()) continue;
        const int priority = scene->GetRenderPriority();
        if (priority < bestPriority) continue;
        const std::optional<PickRay> ray = GetPickRay(*camera, *agent->GetNode(), x, y);
        // A camera inside the box does not pick it.
        if (!ray || selectable.mBoundingBox.Contains(ray->mFrom)) continue;
        const std::optional<float> t = EnterBox(selectable.mBoundingBox, ray->mFrom, ray->mTo);
        if (!t) continue;
        if (priority > bestPriority || *t < bestDistance) {
            best = &selectable;
            bestDistance = *t;
            bestPriority = priority;
        }
    }
    return best;
}

bool Selectable::IsUnderScreenPos(int x, int y) const {
    Agent* agent = GetAgent();
    Camera* camera = agent ? agent->GetSceneCamera() : nullptr;
    if (!camera || !agent->GetNode()) return false;
    const std::optional<PickRay> ray = GetPickRay(*camera, *agent->GetNode(), x, y);
    return ray && !mBoundingBox.Contains(ray->mFrom) && EnterBox(mBoundingBox, ray->mFrom, ray->mTo);
}

Selectable* Selectable::FindForAgent(const Agent& agent) {
    for (Selectable& selectable : GetList()) {
        if (selectable.GetAgent() == &agent) return &selectable;
    }
    return nullptr;
}

Selectable* Selectable::GetSelectable(const Node& node) {
    return node.GetObject<Selectable>();
}

// The module

void Selectable::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module) || !agent.GetNode()) return;
    auto selectable = std::make_unique<Selectable>();
    selectable->SetAgent(agent);
    agent.GetNode()->AddObject(std::move(selectable));
}

void Selectable::FillModuleDefaults(PropertySet& module) {
    module.Set(kExtentsMinKey, Vector3{-0.5f, -0.5f, -0.5f});
    module.Set(kExtentsMaxKey, Vector3{0.5f, 0.5f, 0.5f});
    module.Set(kSelectionColorKey, Color{1, 1, 0, 1});
    module.Set(kGameSelectableKey, true);
}

void Selectable::InstallModule() {
    AgentModules::SetSetup(AgentModules::kSelectable, SetupAgent);
    AgentModules::SetDefaults(AgentModules::kSelectable, FillModuleDefaults);
    SetPickHooks({
        .mpAgentAt =
            [](int x, int y, bool gameSelectableOnly) {
                const Selectable* picked = GetSelectableAtScreenPos(x, y, gameSelectableOnly);
                const Agent* agent = picked ? picked->GetAgent() : nullptr;
                return agent ? agent->GetWeakPointerID() : 0u;
            },
        .mpIsAgentAt =
            [](std::uint32_t agentId, int x, int y) {
                const auto* agent = static_cast<const Agent*>(Agent::GetSlotTable().Resolve(agentId));
                const Selectable* selectable = agent ? FindForAgent(*agent) : nullptr;
                return selectable && selectable->IsUnderScreenPos(x, y);
            },
    });
}

}  // namespace kestrune
