// A named object of a scene: a character, a prop, a camera, a light. The agent itself is small: a name, a
// hidden flag, its node in the transform tree, its scene and its runtime property set. Everything else comes
// from the objects that the agent modules attach to its node.
//
// Names are unique ignoring case among the live agents; when two scenes hold one name, the newest agent wins
// it, and the survivor takes it back when that one goes. A new agent waits for SetupPendingAgents, which the
// frame and every creation run. Scripts may destroy an agent from inside any callback: whoever keeps one
// across foreign code holds a WeakPtr<Agent>. For the main thread only.

#pragma once

#include "core/linked_list.h"
#include "core/weak_ptr.h"
#include "meta/callback.h"
#include "props/property_set.h"
#include "scene/node.h"

namespace kestrune {

class Camera;
class Scene;
class ScriptObject;

class Agent : public WeakPointerID<Agent>, public ListNode<Agent, 0>, public ListNode<Agent, 1> {
public:
    // Made by the scene from an agent record; it stays pending until SetupPendingAgents. Null when as many
    // agents as weak references can find are there already.
    [[nodiscard]] static Agent* Create(const String& name, Scene* scene);
    // Runs the destroy callbacks, then ends the agent. The node must be detached first (DetachNode).
    static void Destroy(Agent* agent);

    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    [[nodiscard]] static Agent* FindAgent(std::string_view name);
    [[nodiscard]] static const LinkedList<Agent, 0>& GetAll();
    // Sets up every pending agent, and those that their set-up creates. Nested calls return at once.
    static void SetupPendingAgents();
    // Runs after each batch of set-ups, before the changed property sets are processed: a restored save game
    // puts its agents back where they stood.
    static void SetPlacementHook(void (*hook)());

    // The node of that name: a bone of the skeleton instance first, then the agent's branch. An empty name
    // finds nothing.
    [[nodiscard]] Node* FindNode(Symbol name) const;
    // Re-keys the agent map and renames the node. The scene renames the agent's record, and keys it anew
    // (Scene::RenameAgent): a record found here by the old name may be another's, of that name in another
    // case.
    void SetName(const String& name);

    void SetVisible(bool visible);
    // Filled by a higher layer at start-up: told whenever an agent is hidden or shown.
    using VisibilityHook = void (*)(Agent& agent, bool hidden);
    static void SetVisibilityHook(VisibilityHook hook);
    void SetHidden(bool hidden) { SetVisible(!hidden); }
    // Hides or shows the agents attached below, not this one.
    void SetHiddenRecursive(bool hidden, Node* start = nullptr);
    void InitRuntimeVisibility();
    // Lets go of every node below the agent's own that belongs to another agent, each keeping its place in
    // the world, and then of the parent.
    void DetachNode();

    [[nodiscard]] Vector3 GetWorldPosition() const;
    [[nodiscard]] Transform GetWorldTransform() const;
    [[nodiscard]] Camera* GetSceneCamera() const;
    // The runtime set, loaded on demand; null only when it cannot be had.
    [[nodiscard]] PropertySet* GetProps() const { return mhProps.GetObject(); }
    // The first parent of the runtime set: the agent's record in its scene.
    [[nodiscard]] Handle<PropertySet> GetSceneProperties() const;
    // The parents of the scene properties, which the agent was made from.
    [[nodiscard]] std::vector<Handle<PropertySet>> GetClassProperties() const;
    [[nodiscard]] ScriptObject* GetScriptObject();

    [[nodiscard]] Node* GetNode() const { return mpNode.Get(); }
    [[nodiscard]] Scene* GetScene() const { return mpScene.Get(); }
    [[nodiscard]] const String& GetName() const { return mName; }
    [[nodiscard]] bool IsHidden() const { return mbHidden; }
    [[nodiscard]] bool IsPending() const;

    // Each is called with the agent, which is still whole.
    CallbackList mOnDestroyCallbacks;
    String mName;
    bool mbHidden = false;
    bool mbImportedFromReference = false;
    Ptr<Node> mpNode;
    Ptr<Scene> mpScene;
    HandleLock<PropertySet> mhProps;
    int mScriptLockCount = 0;

private:
    friend void Describe(TypeBuilder<Agent>& type);

    Agent() = default;
    ~Agent();

    void SetupAgent();
    void AttachFromSceneProperties();
    void EnterName();
    void LeaveName();

    // From the first call of Destroy on.
    bool mbDestroying = false;
};

KESTRUNE_REFLECT(class, Agent);

// Names compare with A to Z folded alone, whatever the locale.
[[nodiscard]] String LowerAgentName(std::string_view name);

}  // namespace kestrune
