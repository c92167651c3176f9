// What an agent shows on screen: a render object of one scene, standing in that scene's render list in
// ascending render layer. The scene asks each object for every pass it draws; the object draws at once, or,
// with the new rendering system, queues draw items that the renderer's draw pass sorts and draws. The
// renderer fills the pass hooks at start-up; without them every object draws at once.

#pragma once

#include "core/linked_list.h"
#include "core/weak_ptr.h"
#include "meta/declare.h"

namespace kestrune {

class Agent;
class Scene;

class RenderObjectInterface : public ListNode<RenderObjectInterface, 0>,
                              public ListNode<RenderObjectInterface, 1>,
                              public ListNode<RenderObjectInterface, 2> {
public:
    // The renderer's side of a scene's passes.
    struct PassHooks {
        void (*mBeginPass)(int pass) = nullptr;
        // Queues the object itself for the pass; false when it is to draw at once.
        bool (*mSubmit)(RenderObjectInterface& object, int pass) = nullptr;
        void (*mFlush)(int pass) = nullptr;
        void (*mDrawDimSelection)(Agent& agent) = nullptr;
    };
    static void SetPassHooks(const PassHooks& hooks);
    [[nodiscard]] static const PassHooks& GetPassHooks();

    // Enters the scene's render list when there is a scene.
    explicit RenderObjectInterface(Scene* scene);
    RenderObjectInterface(const RenderObjectInterface&) = delete;
    RenderObjectInterface& operator=(const RenderObjectInterface&) = delete;
    virtual ~RenderObjectInterface();

    // Once, when the scene is first prepared for drawing.
    virtual void PrepareToRender() {}
    // Draws, or queues, for one pass.
    virtual void Render(int pass);
    // Draws the dim-selection quad of the agent; whether it drew.
    virtual bool RenderDimSelection() { return false; }
    // Draws the object itself.
    virtual void DoRender(int pass) = 0;
    virtual void SetAgent(Agent* agent);
    // Asks the caches for what drawing the object will read, so that the scene's walk can ask for the
    // objects ahead of the one that it draws: step 0 the object's own record, step 1 the records that it
    // points to, step 2 the records that those point to. A hint only: it changes nothing.
    virtual void Prefetch(int step) const;
    // Moves the object behind the others of its new layer.
    void SetRenderLayer(int layer);

    [[nodiscard]] Scene* GetScene() const;
    [[nodiscard]] Agent* GetAgent() const;
    [[nodiscard]] int GetRenderLayer() const { return mRenderLayer; }

private:
    WeakPtr<Scene> mpScene;
    WeakPtr<Agent> mpAgent;
    int mRenderLayer = 0;
};

// The base of the reflected render objects; it has no members of its own to store.
KESTRUNE_REFLECT_OPAQUE(class, RenderObjectInterface);

}  // namespace kestrune
