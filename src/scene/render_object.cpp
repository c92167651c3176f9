// Render objects and the scene's render list and drawing.

#include "scene/render_object.h"

#include "core/prefetch.h"
#include "scene/agent.h"
#include "scene/scene.h"

namespace kestrune {
namespace {

RenderObjectInterface::PassHooks gPassHooks;

// An object without an agent is drawn; one of a hidden agent is not.
bool IsShown(const RenderObjectInterface& object) {
    const Agent* agent = object.GetAgent();
    return !agent || !agent->IsHidden();
}

// Before an object is drawn, the walk asks for the records of the four that follow it, one step further for
// each object nearer: so a record is asked for one object's drawing before it is read.
void PrefetchAhead(RenderObjectInterface& object) {
    using List = LinkedList<RenderObjectInterface, 0>;
    RenderObjectInterface* next = List::GetNext(&object);
    for (int step = 2; next && step >= -1; --step, next = List::GetNext(next)) {
        if (step >= 0) {
            next->Prefetch(step);
        } else {
            __builtin_prefetch(next);
        }
    }
}

}  // namespace

void RenderObjectInterface::Prefetch(int step) const {
    if (step == 0) PrefetchBytes(this, sizeof(RenderObjectInterface));
    const Agent* agent = step > 0 ? GetAgent() : nullptr;
    if (!agent) return;
    if (step == 1) PrefetchRecord(*agent);
    if (const Node* node = step == 2 ? agent->GetNode() : nullptr) PrefetchRecord(*node);
}

void RenderObjectInterface::SetPassHooks(const PassHooks& hooks) {
    gPassHooks = hooks;
}

const RenderObjectInterface::PassHooks& RenderObjectInterface::GetPassHooks() {
    return gPassHooks;
}

RenderObjectInterface::RenderObjectInterface(Scene* scene) : mpScene(scene) {
    if (scene) scene->AddRenderObject(this);
}

RenderObjectInterface::~RenderObjectInterface() {
    if (Scene* scene = mpScene.Get()) scene->RemoveRenderObject(this);
}

Scene* RenderObjectInterface::GetScene() const {
    return mpScene.Get();
}

Agent* RenderObjectInterface::GetAgent() const {
    return mpAgent.Get();
}

void RenderObjectInterface::Render(int pass) {
    if (gPassHooks.mSubmit && gPassHooks.mSubmit(*this, pass)) return;
    DoRender(pass);
}

void RenderObjectInterface::SetAgent(Agent* agent) {
    mpAgent = WeakPtr<Agent>(agent);
}

void RenderObjectInterface::SetRenderLayer(int layer) {
    if (layer == mRenderLayer) return;
    mRenderLayer = layer;
    if (Scene* scene = mpScene.Get()) {
        scene->RemoveRenderObject(this);
        scene->AddRenderObject(this);
    }
}

// The scene's side

void Scene::AddRenderObject(RenderObjectInterface* object) {
    if (!object) return;
    const int layer = object->GetRenderLayer();
    for (RenderObjectInterface& other : mRenderObjects) {
        if (other.GetRenderLayer() > layer) {
            mRenderObjects.Insert(&other, object);
            return;
        }
    }
    mRenderObjects.PushBack(object);
}

void Scene::RemoveRenderObject(RenderObjectInterface* object) {
    if (object && mRenderObjects.Contains(object)) mRenderObjects.Remove(object);
}

// An object's preparation and draw may load, and the load may run the loading call, whose script may read the
// scene again, which deletes it: the walk of its list then ends, and nothing more is done in the scene.
void Scene::PrepareToRender() {
    if (mbRenderPrepared) return;
    const WeakPtr<Scene> alive(this);
    mRenderObjects.ForEach([](RenderObjectInterface& object) {
        if (IsShown(object)) object.PrepareToRender();
    });
    if (alive.Get()) mbRenderPrepared = true;
}

void Scene::Render(bool afterEffectPass, int kind) {
    if (mbHidden || mRenderPriority < -kMaxDrawnPriority || mRenderPriority > kMaxDrawnPriority) return;
    const WeakPtr<Scene> alive(this);
    PrepareToRender();
    if (!alive.Get()) return;
    // Objects are asked for one pass and what they queued is flushed as another. Answers whether the scene is
    // still there.
    const auto drawPass = [this, &alive](int asked, int flushed) {
        if (gPassHooks.mBeginPass) gPassHooks.mBeginPass(flushed);
        mRenderObjects.ForEach([asked](RenderObjectInterface& object) {
            PrefetchAhead(object);
            if (IsShown(object)) object.Render(asked);
        });
        if (gPassHooks.mFlush) gPassHooks.mFlush(flushed);
        return alive.Get() != nullptr;
    };
    if (!afterEffectPass) {
        if (drawPass(0, 0)) drawPass(1, 1);
    } else if (kind == 3) {
        if (drawPass(5, 0)) drawPass(4, 1);
    } else if (kind == 7) {
        if (!gPassHooks.mDrawDimSelection) return;
        for (const WeakPtr<Agent>& weak : CollectShownAgents()) {
            if (Agent* agent = weak.Get(); agent && !agent->IsHidden()) gPassHooks.mDrawDimSelection(*agent);
        }
    } else {
        drawPass(kind, kind);
    }
}

std::vector<WeakPtr<Agent>> Scene::CollectShownAgents() const {
    std::vector<WeakPtr<Agent>> agents;
    for (const AgentInfo& info : mAgentList) {
        if (Agent* agent = info.mpAgent.Get(); agent && !agent->IsHidden()) agents.emplace_back(agent);
    }
    return agents;
}

}  // namespace kestrune
