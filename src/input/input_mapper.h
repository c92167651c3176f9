// An input mapper ("imap") ties input codes and event types to global script functions. Events from the
// window, the pad and scripts wait in one queue; once a frame UpdateAll hands each of them to every active
// mapper, in the order in which they were activated, and each matching mapping calls its function with a
// table that describes the event. An event that a mapped function queues is handed on in the same update, and
// one that a function queues in answer to that one at the next. A mapper that is switched on joins the active
// ones at the next update; one that is switched off leaves at once.
//
// A mapped function may do anything, also to the mappers: clear them, switch them off, queue events. What it
// removes or switches off does not fire afterwards, and a mapper switched off in its own dispatch ends that
// event's walk over the mappers. For the main thread only.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/weak_ptr.h"
#include "meta/callback.h"
#include "meta/containers/array.h"
#include "resource/handle.h"

struct lua_State;

namespace kestrune {

class InputMapper : public WeakPointerID<InputMapper> {
public:
    enum EventType { eBegin = 0, eEnd = 1 };

    // The agents of events belong to a higher layer, which names them by weak-pointer id and fills this in
    // at start-up. Without it no event has an agent.
    struct AgentHooks {
        // None when the agent is gone; an agent may have the empty name.
        std::optional<String> (*mpGetName)(std::uint32_t agentId) = nullptr;
        // Pushes the agent's table, or nil.
        void (*mpPushTable)(lua_State* state, std::uint32_t agentId) = nullptr;
    };

    struct RawEvent {
        int mKey = 0;
        int mType = eBegin;
        // Fractions of the client area for the mouse and the pad's cursor, deflection for sticks.
        float mX = 0.0f;
        float mY = 0.0f;
        int mController = -1;
        // When not empty, only these mappers see the event.
        std::vector<std::uint32_t> mIMAPFilter;
        std::uint32_t mAgentId = 0;
    };

    struct EventMapping {
        EventMapping() = default;
        // A copy has no function reference and no engine callbacks of its own.
        EventMapping(const EventMapping& other);
        EventMapping& operator=(const EventMapping& other);
        EventMapping(EventMapping&& other) noexcept;
        EventMapping& operator=(EventMapping&& other) noexcept;
        ~EventMapping();

        int mInputCode = 0;
        int mEvent = eBegin;
        String mScriptFunction;
        int mFunctionRef = 0;
        std::shared_ptr<CallbackList> mpCallbacks;
        std::uint64_t mSerial = NextSerial();

    private:
        static std::uint64_t NextSerial();
    };

    InputMapper() = default;
    InputMapper(const InputMapper& other);
    InputMapper& operator=(const InputMapper& other);
    // Switches the mapper off first.
    ~InputMapper();

    static void SetAgentHooks(const AgentHooks& hooks);
    static void SetInputEnabled(bool enabled);
    [[nodiscard]] static bool IsInputEnabled();
    // Dropped while input is disabled.
    static void QueueEvent(int code, int type, float x, float y, std::uint32_t agentId, int controller,
                           InputMapper* filter);
    // The frame's input step: the pad, the pending mappers, then every queued event.
    static void UpdateAll();
    // Forgets the agent under the cursor, so that the next update reports it as new.
    static void ResetRollover();
    // Queues at the cursor, in fractions of the client area.
    static void QueueAtCursor(int code, int type, std::uint32_t agentId);
    // Engine shutdown: every mapper off, pending ones too, and the queued events dropped.
    static void DeactivateAll();
    // What the script function of that name does: the active ones only.
    static void DeactivateAllActive();
    // Lets go of the Lua functions of every mapper that is on, which look their functions up again.
    static void ReleaseAllFunctionRefs();
    [[nodiscard]] static const std::vector<InputMapper*>& GetActiveMappers();
    [[nodiscard]] static std::size_t GetQueuedEventCount();

    void SetActive(bool active);
    [[nodiscard]] bool IsActive() const { return mbActive; }

    void AddEvent(int code, int type, std::string_view function);
    void AddEventCallback(int code, int type, CallbackPtr callback);
    // Outside the table, these change nothing.
    void AddCallback(int index, CallbackPtr callback);
    void DeleteEvent(int index);
    void ClearEvents();
    void SetEventInput(int index, int code);
    void SetEventType(int index, int type);
    // Everything from the last "(" on is dropped.
    void SetEventFunction(int index, std::string_view function);

    [[nodiscard]] const DCArray<EventMapping>& GetMappings() const { return mMappedEvents; }

    String mName;
    DCArray<EventMapping> mMappedEvents;

private:
    friend void Describe(TypeBuilder<InputMapper>& type);

    [[nodiscard]] static bool IsAgentAlive(std::uint32_t agentId);
    // The "Mouse Rollover" events of the agent that comes under the cursor and of the one that leaves it.
    static void TrackRollover();

    void ReleaseFunctionRefs();
    void Dispatch(RawEvent& event);
    void Fire(int index, RawEvent& event);

    bool mbActive = false;
    // The mapper's own record, which holds a lock while it is active.
    HandleBase mhRecord;
    // The record that the mapper was loaded into, which the cache tells it.
    HandleObjectInfo* mpCacheRecord = nullptr;
};

KESTRUNE_REFLECT(class, InputMapper);
KESTRUNE_REFLECT(class, InputMapper::EventMapping);
KESTRUNE_REFLECT(class, InputMapper::RawEvent);

void RegisterInputTypes();

}  // namespace kestrune
