// A scene: the resource that names a set of agents by their records, the agents it borrows from other scenes,
// and, while it is active, the owner of those agents and of its camera layers. The active scenes stand in one
// list in ascending render priority; scenes of equal priority keep the order in which they were placed.
//
// Scripts never open a scene at once: they queue requests, and UpdatePendingOpen carries them out once a
// frame. Start texts, set-up callbacks and destroy callbacks run script code in the middle of these walks, so
// the walks go by index or over weak references and take up what is appended meanwhile. For the main thread
// only.

#pragma once

#include <cmath>
#include <map>
#include <vector>

#include "core/flags.h"
#include "core/math/color.h"
#include "meta/containers/array.h"
#include "props/key_bindings.h"
#include "props/property_set.h"
#include "scene/agent.h"

namespace kestrune {

class Camera;
class LightGroup;
class LightInstance;
class RenderObjectInterface;

class Scene : public WeakPointerID<Scene>, public ListNode<Scene> {
public:
    // Bits of the scene flags.
    enum : std::uint32_t { kExcludeFromSaveGames = 0x1, kStopMotion = 0x2 };
    // Bits of a capture or restore.
    enum : std::uint32_t {
        kPlacement = 0x1,
        kVisibility = 0x2,
        kFromReference = 0xF0000000,
        kAll = 0x0FFFFFFF
    };

    // A scene that a script asked to add, which opens at the end of the frame.
    struct AddSceneInfo {
        String mSceneName;
        String mStartText;
    };

    // One agent of the scene. The map of the scene finds it by the lower-cased name.
    struct AgentInfo : ListNode<AgentInfo> {
        Ptr<Agent> mpAgent;
        String mAgentName;
        // The start placement, visibility and attachment, and through the parents the agent's class.
        PropertySet mAgentSceneProps;
        Handle<PropertySet> mhRuntimeProps;
        // The referenced scene that lent the agent; empty for the scene's own.
        Handle<Scene> mhSourceScene;
    };

    // A named stack of cameras, held weakly: the front live one is the layer's current camera.
    struct CameraLayer : ListNode<CameraLayer> {
        [[nodiscard]] Camera* FirstLive();
        void PushCamera(Camera* camera);
        void RemoveCamera(const Camera* camera);
        void SetOnlyCamera(Camera* camera);
        void SetCameraByAgentName(const String& agentName);

        Scene* mpScene = nullptr;
        String mName;
        // Compared, never followed.
        const void* mpOwner = nullptr;
        std::vector<WeakPtr<Camera>> mCameras;
    };

    Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    // Requests, carried out by the next UpdatePendingOpen.
    static void SetPendingOpen(const String& name, const String& startText);
    // Nothing when a request of the same name is queued.
    static void QueueAdd(const String& name, const String& startText);
    static void QueueRemove(const String& name);
    static void UpdatePendingOpen();
    // A tool's mode: each scene file of the search list opens in turn, one a frame, in the order of their
    // names, with the scripts and the cache started afresh before each but the last.
    static void StartLayoutCreation();
    // Runs once a pending scene has opened and its start text has run. Filled by the language layer, whose
    // subtitle sequences start afresh in each scene.
    static void SetOpenedHook(void (*opened)());
    // Run first in RemoveAll, in the order added; one added again keeps its place. Filled by the layers
    // whose state ends with the scenes: the conversations and the physics moves.
    static void AddRemoveAllHook(void (*removeAll)());
    static void RemoveAll();
    // Forgets the requests, as a shutdown does.
    static void ClearRequests();

    // The active scenes
    [[nodiscard]] static const LinkedList<Scene>& GetActiveScenes();
    [[nodiscard]] static Scene* FindScene(std::string_view name);
    [[nodiscard]] static bool IsSceneActive(std::string_view name) { return FindScene(name) != nullptr; }
    // The first active scene that is not hidden.
    [[nodiscard]] static Scene* GetBottomScene();
    // Its name, or an empty one.
    [[nodiscard]] static String GetBottomSceneName();

    void Activate();
    void Remove();
    void SetRenderPriority(int priority);
    void SetHidden(bool hidden);

    [[nodiscard]] Handle<Scene> GetHandle() const { return Handle<Scene>(mpCacheRecord); }
    [[nodiscard]] const String& GetName() const { return mName; }
    [[nodiscard]] int GetRenderPriority() const { return mRenderPriority; }
    [[nodiscard]] const Flags& GetFlags() const { return mSceneFlags; }

    // Agent records
    [[nodiscard]] AgentInfo* FindAgentInfo(std::string_view agentName) const;
    [[nodiscard]] Agent* GetSceneAgent() const;
    // A handle whose object becomes null when the record goes; empty without a record.
    [[nodiscard]] Handle<PropertySet> GetAgentSceneProps(std::string_view agentName) const;
    [[nodiscard]] Handle<PropertySet> GetAgentRuntimeProps(std::string_view agentName) const;
    [[nodiscard]] std::vector<String> GetAgentNames() const;
    [[nodiscard]] const LinkedList<AgentInfo>& GetAgentList() const { return mAgentList; }

    AgentInfo* AddAgentInfo(const String& name, const Handle<PropertySet>& properties,
                            const Vector3& position, const Quaternion& rotation, bool transient);
    AgentInfo* AddAgent(const String& name, const Handle<PropertySet>& properties) {
        return AddAgentInfo(name, properties, {}, {}, false);
    }
    // The agent of the record, set up; the agent already there when the record has one.
    Agent* CreateAgent(const String& name, const Handle<PropertySet>& properties, const Vector3& position,
                       const Quaternion& rotation, bool transient);
    void CreateAgentFromInfo(AgentInfo& info);
    void QueueAgentDestroy(Agent* agent);
    void ProcessAgentDestroys();
    void CaptureAgentInfo(Agent* agent, std::uint32_t flags);
    Agent* RestoreAgent(Agent* agent, std::uint32_t flags);
    void RestoreAllAgents(std::uint32_t flags);
    // False, with a line, when another record has that name; a change of letter case alone is allowed.
    bool RenameAgent(Agent* agent, const String& name);
    void MoveAgentInfoBefore(std::string_view name, std::string_view otherName);

    // Referenced scenes. A scene cannot reference itself, and lends their agents only while it is active.
    void AddReferencedScene(const Handle<Scene>& scene);
    void CreateReferencedAgents();
    void DetachReferencedParents();
    [[nodiscard]] const DCArray<HandleLock<Scene>>& GetReferencedScenes() const { return mReferencedScenes; }

    // Camera layers. Without a base layer, an inactive scene, the camera operations do nothing. A chore that
    // plays on the scene's own agent has a layer of the chore's name, owned by the agent instance that plays
    // it, for as long as it plays, so that its "Active Camera" keys ("chore:agent") reach a camera; the frame
    // after a layer leaves is not shown.
    CameraLayer* AddCameraLayer(const String& name, const void* owner);
    void RemoveCameraLayer(const String& name, const void* owner);
    [[nodiscard]] Camera* GetCamera();
    [[nodiscard]] CameraLayer* GetBaseCameraLayer() const;
    void PushCamera(Camera* camera);
    void RemoveCamera(const Camera* camera);
    void SetOnlyCamera(Camera* camera);

    // The scene keys, which the scene agent's SceneInstData binds.
    void SetAmbientColor(const Color& color) { mAmbientColor = color; }
    void SetStopMotionEnabled(bool on) { on ? mSceneFlags.Set(kStopMotion) : mSceneFlags.Clear(kStopMotion); }
    void SetActiveCamera(const String& value);
    void SetWalkBoxes(const Handle<WalkBoxes>& walkBoxes);
    void SetExcludeFromSaveGames(bool on) {
        on ? mSceneFlags.Set(kExcludeFromSaveGames) : mSceneFlags.Clear(kExcludeFromSaveGames);
    }
    // A scale of no finite number, as a script's division by zero gives, stands the scene still: every walk,
    // throw and animation of the scene multiplies its steps by it, and a step of no number would leave them
    // nowhere for good.
    void SetTimeScale(float scale) { mTimeScale = std::isfinite(scale) ? scale : 0.0f; }
    void SetInputEnabled(bool on) { mbInputEnabled = on; }
    void SetAfterEffectsEnabled(bool on) { mbAfterEffectEnabled = on; }
    void SetGlowClearColor(const Color& color) { mGlowClearColor = color; }
    [[nodiscard]] bool IsAfterEffectsEnabled() const { return mbAfterEffectEnabled; }
    [[nodiscard]] const Color& GetGlowClearColor() const { return mGlowClearColor; }

    // The render list, in ascending render layer; objects of one layer in the order of their entry.
    void AddRenderObject(RenderObjectInterface* object);
    void RemoveRenderObject(RenderObjectInterface* object);
    [[nodiscard]] const LinkedList<RenderObjectInterface, 0>& GetRenderObjects() const {
        return mRenderObjects;
    }
    // Prepares the objects of the shown agents, once in the scene's life.
    void PrepareToRender();
    // Draws the scene for one request: the normal passes 0 and 1, or with the after-effect flag the glow
    // source (kind 3), the selection mask (kind 7) or the one pass of the kind.
    void Render(bool afterEffectPass, int kind);
    // Lights and their groups. A group is made when asked for with create; an active scene has the default
    // one, and a removed scene none.
    static constexpr std::string_view kDefaultLightGroup = "default";
    void AddLightInstance(LightInstance* light);
    void RemoveLightInstance(LightInstance* light);
    [[nodiscard]] const LinkedList<LightInstance>& GetLightInstances() const { return mLightInstances; }
    [[nodiscard]] LightGroup* GetLightGroup(const String& name, bool create = false);
    [[nodiscard]] const LinkedList<LightGroup>& GetLightGroups() const { return mLightGroups; }
    // Render priorities outside this window are never drawn.
    static constexpr int kMaxDrawnPriority = 10000;

    [[nodiscard]] const Handle<WalkBoxes>& GetWalkBoxes() const { return mhWalkBoxes; }
    [[nodiscard]] const Color& GetAmbientColor() const { return mAmbientColor; }
    [[nodiscard]] bool IsInputEnabled() const { return mbInputEnabled; }

    float mTimeScale = 1.0f;
    bool mbActive = false;
    bool mbHidden = false;
    String mName;
    DCArray<HandleLock<Scene>> mReferencedScenes;
    bool mbAfterEffectEnabled = false;
    Color mGlowClearColor{0.0f, 0.0f, 0.0f, 1.0f};

private:
    friend void Describe(TypeBuilder<Scene>& type);
    friend MetaResult SerializeScene(Scene& scene, MetaStream& stream);

    void DeleteLightGroups();
    void InsertAgentInfo(AgentInfo* info);
    void EnterAgentInfoName(AgentInfo& info);
    void EraseAgentInfo(AgentInfo* info);
    void DestroyAgentInfo(AgentInfo* info);
    void InitAgentSceneProps(AgentInfo& info);
    void SetAgentPropertyParents(AgentInfo& info, const Handle<PropertySet>& properties);
    void PlaceInActiveList();
    void TidyRecordOnRemove(AgentInfo& info);
    void ReleaseEmptyRuntimeSet(AgentInfo& info);
    [[nodiscard]] std::vector<AgentInfo*> CollectAgentInfos() const;
    [[nodiscard]] Scene* GetSourceScene(const AgentInfo& info) const;
    // Weakly, since drawing a selection can run script code.
    [[nodiscard]] std::vector<WeakPtr<Agent>> CollectShownAgents() const;

    // The record that a name finds, and how many records bear the name in any case.
    struct NameEntry {
        AgentInfo* mpInfo = nullptr;
        int mCount = 0;
    };

    LinkedList<AgentInfo> mAgentList;
    std::map<String, NameEntry> mAgentMap;
    Flags mSceneFlags;
    Color mAmbientColor{0.0f, 0.0f, 0.0f, 1.0f};
    int mRenderPriority = 0;
    std::vector<WeakPtr<Agent>> mAgentsToDestroy;
    LinkedList<CameraLayer> mCameraLayers;
    HandleLock<WalkBoxes> mhWalkBoxes;
    HandleObjectInfo* mpCacheRecord = nullptr;
    bool mbInputEnabled = true;
    bool mbRemoving = false;
    LinkedList<RenderObjectInterface, 0> mRenderObjects;
    LinkedList<LightInstance> mLightInstances;
    LinkedList<LightGroup> mLightGroups;
    bool mbRenderPrepared = false;
};

KESTRUNE_REFLECT(class, Scene);
KESTRUNE_REFLECT(class, Scene::AgentInfo);
KESTRUNE_REFLECT_OPAQUE(struct, Scene::AddSceneInfo);

// The keys of an agent record.
inline constexpr Symbol kSceneStartPosition{"Scene: Start Position"};
inline constexpr Symbol kSceneStartQuaterion{"Scene: Start Quaterion"};
inline constexpr Symbol kSceneStartVisibility{"Scene: Start Visibility"};
inline constexpr Symbol kSceneTransient{"Scene: Transient"};
inline constexpr Symbol kSceneAttached{"Scene: Attached"};
inline constexpr Symbol kSceneAttachAgent{"Scene: Attach Agent"};
inline constexpr Symbol kSceneAttachNode{"Scene: Attach Node"};
// The key of an agent's runtime set.
inline constexpr Symbol kRuntimeVisible{"Runtime: Visible"};

// The keys of the scene agent.
inline constexpr Symbol kAmbientColorKey{"Ambient Color"};
inline constexpr Symbol kSceneEnableStopMotionKey{"Scene Enable Stop Motion"};
inline constexpr Symbol kActiveCameraKey{"Active Camera"};
inline constexpr Symbol kWalkBoxesKey{"Walk Boxes"};
inline constexpr Symbol kSceneRenderPriorityKey{"Scene Render Priority"};
inline constexpr Symbol kExcludeFromSaveGamesKey{"Exclude From Save Games"};
inline constexpr Symbol kSceneTimeScaleKey{"Scene Time Scale"};
inline constexpr Symbol kSceneInputEnabledKey{"Scene Input Enabled"};
inline constexpr Symbol kAfterEffectsEnabledKey{"After Effects Enabled"};
inline constexpr Symbol kGlowClearColorKey{"Glow Clear Color"};

// The scene module's object on the scene agent: it binds the scene keys to the scene while it lives.
class SceneInstData {
public:
    explicit SceneInstData(Agent& agent);
    SceneInstData(const SceneInstData&) = delete;

private:
    KeyBindings<Scene> mKeys;
};

KESTRUNE_REFLECT_OPAQUE(class, SceneInstData);

// The renderer's count of frames not to show rises to at least the count; a larger count stays. The renderer
// gives the count's owner when it starts.
void RaiseFrameSkipCount(int count);
void SetFrameSkipHook(void (*raise)(int count));

// The scene layer's types, after RegisterAnimationTypes.
void RegisterSceneTypes();

}  // namespace kestrune
