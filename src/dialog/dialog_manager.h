// The dialog manager runs the conversations of dialog resources, and the dialog UI tells scripts of them.
// A run is pending until the manager's step of the next frame starts it; ids count up from 1 and name an
// instance from its run until the step that removes it after it has ended. The active dialog is the last
// dialog (not solo item) that started. For the main thread only.
//
//     const int id = DialogManager::Get().RunDialog(Handle<DialogResource>("talk.dlg"), "greeting", "");

#pragma once

#include <map>
#include <memory>
#include <optional>

#include "engine/periodic.h"
#include "meta/callback.h"
#include "meta/containers/map.h"
#include "meta/declare.h"
#include "resource/handle.h"

namespace kestrune {

class DialogInstance;
class DialogResource;
class DialogItem;
class PlaybackController;
class PropertySet;

inline constexpr std::string_view kRuntimeDialogLogicProp = "runtime_dialog_logic.prop";

// Compatibility bits that scripts set and nothing clears; the runtime of this engine behaves alike with or
// without them.
struct DialogBehaviorFlags {
    static constexpr std::uint32_t kBCEnterItem = 0x1;
    static constexpr std::uint32_t kBCItemExecute = 0x2;
    static constexpr std::uint32_t kBGChoreVersion2 = 0x4;
};

// Bit value 1: the timed text of a line is played by a chore of its own, "TimedText-generated chore".
struct TimedTextOptions {
    static constexpr std::uint32_t kUseCreateChores = 0x1;
};

class DialogManager {
public:
    [[nodiscard]] static DialogManager& Get();

    static void Initialize();
    // Starts what is pending, updates what runs, and removes what has ended.
    static void Update();
    static void Shutdown();
    // Ends and deletes every instance, the pending ones too: their end callbacks wake whoever waits on them,
    // but the dialog UI hears of no end.
    static void RemoveAllInstances();
    // For a resource that goes: every instance lets go of its elements, and one that has begun ends.
    static void ForgetResource(const DialogResource& resource);
    // The answers to conflicting files that the dialog tools keep (dialog/dialog_tool_keys.h): an empty set
    // from start-up to shutdown, null outside.
    [[nodiscard]] static PropertySet* GetConflictOptions() { return Get().mpConflictOptions.get(); }

    // -1, with a line on "Dialog System", when the resource does not load or holds no dialog or solo item of
    // the name, or holds both.
    int RunDialog(const Handle<DialogResource>& resource, std::string_view name, std::string_view branch);
    bool ContinueDialog(int id, std::string_view dialogName, std::string_view branch);
    bool StopInstance(int id);
    void StopAll();

    // Running, then the pending start, then the pending solo items.
    [[nodiscard]] DialogInstance* FindInstance(int id) const;
    [[nodiscard]] DialogInstance* GetActiveInstance() const;
    [[nodiscard]] int GetActiveInstanceID() const { return mActiveID; }
    [[nodiscard]] int GetCurrentInstanceID() const;
    [[nodiscard]] bool IsAnyRunning() const;
    [[nodiscard]] bool IsPendingSoloItem(int id) const { return mPendingSoloItems.contains(id); }
    [[nodiscard]] DialogItem* GetPendingSoloItem(int id) const;

    void AdvanceLine(int id);
    void AdvanceAllLines();

    // The set that holds the state of every item.
    [[nodiscard]] static Handle<PropertySet> GetRuntimeProps();
    static void ClearRuntimeState();

    void SetChoreAgentRemap(const Map<String, String>& remap) { mChoreAgentRemap = remap; }
    [[nodiscard]] const Map<String, String>& GetChoreAgentRemap() const { return mChoreAgentRemap; }
    void SetExchangeRepeatedCallback(std::string_view name) { mExchangeRepeatedCallback = String(name); }
    [[nodiscard]] const String& GetExchangeRepeatedCallback() const { return mExchangeRepeatedCallback; }

    Flags mBehaviorFlags;
    Flags mTimedTextOptions;

    // Held while dialog code that calls scripts runs: what RemoveAllInstances takes meanwhile is deleted only
    // when the last scope ends.
    class BusyScope {
    public:
        BusyScope() { ++Get().mBusy; }
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
    };

    // A start that waits for the next frame.
    struct Pending {
        int mID = -1;
        // Null when a running instance continues.
        std::unique_ptr<DialogInstance> mpInstance;
        String mName;
        String mBranch;
    };

private:
    void StartPending();
    void UpdateRunning();
    void RemoveFinished();
    // Wakes whoever waits on a start that will never be, and lets the instance go.
    void Cancel(Pending& pending);
    // The start takes the place of the pending one, which is cancelled after: a thread that the cancel wakes
    // may make another start, which then replaces this one in turn, so that none goes without its waiters
    // woken.
    void ReplacePendingStart(Pending pending);
    [[nodiscard]] int TakeID();

    std::map<int, std::unique_ptr<DialogInstance>> mRunning;
    std::optional<Pending> mPendingStart;
    std::map<int, Pending> mPendingSoloItems;
    int mActiveID = -1;
    int mCurrentID = -1;
    int mNextID = 1;
    bool mbUpdating = false;
    int mBusy = 0;
    std::vector<std::unique_ptr<DialogInstance>> mRemoved;
    Map<String, String> mChoreAgentRemap;
    String mExchangeRepeatedCallback;
    std::unique_ptr<PropertySet> mpConflictOptions;
};

// The callback lists through which scripts hear of conversations, each called with an instance id, and the
// timed text of the lines that play.
class DialogUI final : public Periodic {
public:
    enum Event {
        eNewChoice,
        eDialogBegin,
        eDialogEnd,
        eBranchBegin,
        eBranchEnd,
        eItemBegin,
        eItemEnd,
        eExchangeBegin,
        eExchangeEnd,
        eEventCount
    };

    // Null outside the life of the dialog system.
    [[nodiscard]] static DialogUI* Get();
    static void Create();
    static void Destroy();

    [[nodiscard]] CallbackList& GetCallbacks(Event event) { return mCallbacks[event]; }
    void Announce(Event event, int instanceId);

    // The test callback, a global script function of two texts, which nothing in the engine calls.
    void SetDlgTestCallback(std::string_view name);
    bool CallDlgTest(std::string_view first, std::string_view second);
    // For a script host that goes: the callbacks of its functions go too, and the test callback's reference
    // is forgotten without a release.
    void ForgetScriptCallbacks();

    // The controller of each line that plays as timed text, by instance id.
    void AddItem(int instanceId, PlaybackController& controller);
    void RemoveItem(int instanceId);
    [[nodiscard]] PlaybackController* FindItem(int instanceId) const;
    void ClearItems();

    void PeriodicCall() override;

private:
    CallbackList mCallbacks[eEventCount];
    int mTestCallback = 0;
    std::map<int, Ptr<PlaybackController>> mItems;
};

KESTRUNE_REFLECT_OPAQUE(struct, DialogManager::Pending);

// The dialog types, and the hooks by which scene removal ends every conversation. After RegisterChoreTypes.
void RegisterDialogTypes();

}  // namespace kestrune
