#include "input/input_mapper.h"

#include <algorithm>

#include "engine/game_window.h"
#include "input/game_pad.h"
#include "input/input_codes.h"
#include "input/platform_input_mapper.h"
#include "meta/describe.h"
#include "resource/handle_types.h"
#include "resource/obj_cache_mgr.h"
#include "script/lua.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

constexpr std::string_view kAgentMarker = "<AGENT>";

struct InputState {
    bool mbInputEnabled = false;
    std::vector<InputMapper*> mActive;
    std::vector<InputMapper*> mPending;
    std::vector<InputMapper::RawEvent> mQueue;
    InputMapper::AgentHooks mAgentHooks;
    // The agent last seen under the cursor, for the rollover events.
    std::uint32_t mRolloverAgent = 0;
};

InputState& GetInputState() {
    static InputState state;
    return state;
}

bool Remove(std::vector<InputMapper*>& list, const InputMapper* mapper) {
    const auto found = std::find(list.begin(), list.end(), mapper);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

bool IsAlive(std::uint32_t id, const InputMapper* mapper) {
    return InputMapper::GetSlotTable().Resolve(id) == mapper;
}

std::optional<String> GetAgentName(std::uint32_t agentId) {
    const InputMapper::AgentHooks& hooks = GetInputState().mAgentHooks;
    return agentId && hooks.mpGetName ? hooks.mpGetName(agentId) : std::nullopt;
}

template <class Value>
void SetField(lua_State* state, ScriptManager::Key key, Value value) {
    ScriptManager::PushKey(state, key);
    if constexpr (std::is_same_v<Value, const String&>) {
        lua_pushlstring(state, value.data(), value.size());
    } else {
        lua_pushnumber(state, static_cast<lua_Number>(value));
    }
    lua_rawset(state, -3);
}

// The function gets one table: code, type, x, y, controller, agent and agentName.
void CallEventFunction(int reference, int code, int type, const InputMapper::RawEvent& event,
                       const String& agentName) {
    lua_State* main = ScriptManager::GetLuaState();
    if (!main) return;
    ScriptManager::RunProtected(main, [&](lua_State* state) {
        if (!lua_checkstack(state, 6)) return;
        const int top = lua_gettop(state);
        ScriptManager::PushReference(state, reference);
        lua_newtable(state);
        SetField(state, ScriptManager::Key::eCode, code);
        SetField(state, ScriptManager::Key::eType, type);
        SetField(state, ScriptManager::Key::eX, event.mX);
        SetField(state, ScriptManager::Key::eY, event.mY);
        SetField(state, ScriptManager::Key::eController, event.mController);
        ScriptManager::PushKey(state, ScriptManager::Key::eAgent);
        const InputMapper::AgentHooks& hooks = GetInputState().mAgentHooks;
        if (event.mAgentId && hooks.mpPushTable) {
            hooks.mpPushTable(state, event.mAgentId);
        } else {
            lua_pushnil(state);
        }
        lua_rawset(state, -3);
        SetField<const String&>(state, ScriptManager::Key::eAgentName, agentName);
        ScriptManager::CallWithArguments(state, top + 1);
    });
}

// A global that is no function counts as none; the host has said so already.
int LookUpFunction(const String& name) {
    int reference = ScriptManager::GetFunctionRef(name);
    if (reference != 0 && !ScriptManager::IsGlobalFunction(name))
        ScriptManager::ReleaseFunctionRef(reference);
    return ScriptManager::IsGlobalFunction(name) ? reference : 0;
}

}  // namespace

void Describe(TypeBuilder<InputMapper::EventMapping>& type) {
    type.Member("mInputCode", &InputMapper::EventMapping::mInputCode, MemberFlag::kEnum)
        .Member("mEvent", &InputMapper::EventMapping::mEvent, MemberFlag::kEnum)
        .Member("mScriptFunction", &InputMapper::EventMapping::mScriptFunction);
}

void Describe(TypeBuilder<InputMapper::RawEvent>& type) {
    type.Member("mKey", &InputMapper::RawEvent::mKey, MemberFlag::kEnum)
        .Member("mType", &InputMapper::RawEvent::mType, MemberFlag::kEnum)
        .Member("mX", &InputMapper::RawEvent::mX)
        .Member("mY", &InputMapper::RawEvent::mY)
        .Member("mController", &InputMapper::RawEvent::mController);
}

void Describe(TypeBuilder<InputMapper>& type) {
    type.Resource("imap", "Input Mapper File")
        .Member("mName", &InputMapper::mName)
        .Member("mMappedEvents", &InputMapper::mMappedEvents);
    type.On(Meta::Serialize,
            [](InputMapper& mapper, MetaStream& stream) {
                return Meta::Serialize.Default(mapper, stream) != MetaResult::eFailed;
            })
        .On(Meta::SetObjectName, [](InputMapper& mapper, const String& name) { mapper.mName = name; })
        .On(Meta::AddToCache,
            [](InputMapper& mapper, HandleObjectInfo& record) { mapper.mpCacheRecord = &record; });
}

void RegisterInputTypes() {
    RegisterTypes<InputMapper, InputMapper::RawEvent, Handle<InputMapper>, PlatformInputMapper::EventMapping,
                  DArray<InputMapper*>>();
    ScriptManager::GetShutdownHooks().mReleaseMapperFunctions = &InputMapper::ReleaseAllFunctionRefs;
}

InputMapper::EventMapping::EventMapping(const EventMapping& other)
    : mInputCode(other.mInputCode), mEvent(other.mEvent), mScriptFunction(other.mScriptFunction) {}

InputMapper::EventMapping& InputMapper::EventMapping::operator=(const EventMapping& other) {
    if (this == &other) return *this;
    ScriptManager::ReleaseReference(mFunctionRef);
    mInputCode = other.mInputCode;
    mEvent = other.mEvent;
    mScriptFunction = other.mScriptFunction;
    mpCallbacks.reset();
    mSerial = NextSerial();
    return *this;
}

InputMapper::EventMapping::EventMapping(EventMapping&& other) noexcept
    : mInputCode(other.mInputCode),
      mEvent(other.mEvent),
      mScriptFunction(std::move(other.mScriptFunction)),
      mFunctionRef(std::exchange(other.mFunctionRef, 0)),
      mpCallbacks(std::move(other.mpCallbacks)),
      mSerial(other.mSerial) {}

InputMapper::EventMapping& InputMapper::EventMapping::operator=(EventMapping&& other) noexcept {
    if (this == &other) return *this;
    ScriptManager::ReleaseReference(mFunctionRef);
    mInputCode = other.mInputCode;
    mEvent = other.mEvent;
    mScriptFunction = std::move(other.mScriptFunction);
    mFunctionRef = std::exchange(other.mFunctionRef, 0);
    mpCallbacks = std::move(other.mpCallbacks);
    mSerial = other.mSerial;
    return *this;
}

InputMapper::EventMapping::~EventMapping() {
    ScriptManager::ReleaseReference(mFunctionRef);
}

std::uint64_t InputMapper::EventMapping::NextSerial() {
    static std::uint64_t serial = 0;
    return ++serial;
}

InputMapper::InputMapper(const InputMapper& other)
    : WeakPointerID<InputMapper>(other), mName(other.mName), mMappedEvents(other.mMappedEvents) {}

InputMapper& InputMapper::operator=(const InputMapper& other) {
    mName = other.mName;
    mMappedEvents = other.mMappedEvents;
    return *this;
}

InputMapper::~InputMapper() {
    SetActive(false);
}

void InputMapper::SetAgentHooks(const AgentHooks& hooks) {
    GetInputState().mAgentHooks = hooks;
}

void InputMapper::SetInputEnabled(bool enabled) {
    GetInputState().mbInputEnabled = enabled;
}

bool InputMapper::IsInputEnabled() {
    return GetInputState().mbInputEnabled;
}

void InputMapper::QueueEvent(int code, int type, float x, float y, std::uint32_t agentId, int controller,
                             InputMapper* filter) {
    InputState& state = GetInputState();
    if (!state.mbInputEnabled) return;
    RawEvent& event = state.mQueue.emplace_back();
    event.mKey = code;
    event.mType = type;
    event.mX = x;
    event.mY = y;
    event.mController = controller;
    event.mAgentId = agentId;
    if (filter) event.mIMAPFilter.push_back(filter->GetWeakPointerID());
}

void InputMapper::UpdateAll() {
    InputState& state = GetInputState();
    GamePad::Poll();
    if (!state.mbInputEnabled) {
        state.mQueue.clear();
        return;
    }
    // A mapper that joins learns what lies under the cursor.
    for (InputMapper* mapper : std::exchange(state.mPending, {})) {
        state.mActive.push_back(mapper);
        if (GameWindow::GetCurrent() && IsAgentAlive(state.mRolloverAgent))
            QueueAtCursor(InputCode::kMouseRollover, eBegin, state.mRolloverAgent);
    }
    TrackRollover();

    // Events that a function queues are dispatched in this pass too, so the queue is read afresh each time;
    // but those queued in answer to such an event wait for the next frame, or a function that queues what it
    // answers would hold the frame for ever.
    const std::size_t queuedBefore = state.mQueue.size();
    std::vector<RawEvent> nextFrame;
    for (std::size_t i = 0; i < state.mQueue.size(); ++i) {
        RawEvent event = state.mQueue[i];
        const std::size_t queuedAt = state.mQueue.size();
        for (std::size_t m = 0; m < state.mActive.size();) {
            InputMapper* mapper = state.mActive[m];
            mapper->Dispatch(event);
            // A mapper that left the list during its dispatch ends the walk for this event; else the walk
            // goes on with the one after it, also when mappers before it left.
            const auto at = std::find(state.mActive.begin(), state.mActive.end(), mapper);
            if (at == state.mActive.end()) break;
            m = static_cast<std::size_t>(at - state.mActive.begin()) + 1;
        }
        if (i < queuedBefore) continue;
        const auto answers = state.mQueue.begin() + static_cast<std::ptrdiff_t>(queuedAt);
        nextFrame.insert(nextFrame.end(), std::make_move_iterator(answers),
                         std::make_move_iterator(state.mQueue.end()));
        state.mQueue.erase(answers, state.mQueue.end());
    }
    state.mQueue = std::move(nextFrame);
}

bool InputMapper::IsAgentAlive(std::uint32_t agentId) {
    const AgentHooks& hooks = GetInputState().mAgentHooks;
    return agentId && hooks.mpGetName && hooks.mpGetName(agentId);
}

void InputMapper::QueueAtCursor(int code, int type, std::uint32_t agentId) {
    const auto [x, y] = GetCursorPosition();
    const Vector2 position = NormalizeScreenPosition(x, y);
    QueueEvent(code, type, position.x, position.y, agentId, -1, nullptr);
}

void InputMapper::TrackRollover() {
    InputState& state = GetInputState();
    if (!GameWindow::GetCurrent()) return;
    const auto [x, y] = GetCursorPosition();
    const Vector2 position = NormalizeScreenPosition(x, y);
    const std::uint32_t under = GetAgentAtScreenPosition(x, y, true);
    const bool rolledAlive = IsAgentAlive(state.mRolloverAgent);
    if (under == 0) {
        if (rolledAlive)
            QueueEvent(InputCode::kMouseRollover, eEnd, position.x, position.y, state.mRolloverAgent, -1,
                       nullptr);
        state.mRolloverAgent = 0;
    } else if (under != (rolledAlive ? state.mRolloverAgent : 0)) {
        if (rolledAlive)
            QueueEvent(InputCode::kMouseRollover, eEnd, position.x, position.y, state.mRolloverAgent, -1,
                       nullptr);
        state.mRolloverAgent = under;
        QueueEvent(InputCode::kMouseRollover, eBegin, position.x, position.y, under, -1, nullptr);
    }
}

void InputMapper::ResetRollover() {
    GetInputState().mRolloverAgent = 0;
}

void InputMapper::DeactivateAll() {
    InputState& state = GetInputState();
    while (!state.mActive.empty()) state.mActive.front()->SetActive(false);
    while (!state.mPending.empty()) state.mPending.front()->SetActive(false);
    // What the game queued for its mappers goes with them: after a restart it would reach the next game's.
    state.mQueue.clear();
}

void InputMapper::DeactivateAllActive() {
    InputState& state = GetInputState();
    while (!state.mActive.empty()) state.mActive.front()->SetActive(false);
}

void InputMapper::ReleaseAllFunctionRefs() {
    const InputState& state = GetInputState();
    std::vector<std::pair<std::uint32_t, InputMapper*>> mappers;
    for (const std::vector<InputMapper*>* list : {&state.mActive, &state.mPending}) {
        for (InputMapper* mapper : *list) mappers.emplace_back(mapper->GetWeakPointerID(), mapper);
    }
    // A release may run a finalizer of the script's, which may let a mapper go.
    for (const auto& [id, mapper] : mappers) {
        if (IsAlive(id, mapper)) mapper->ReleaseFunctionRefs();
    }
}

const std::vector<InputMapper*>& InputMapper::GetActiveMappers() {
    return GetInputState().mActive;
}

std::size_t InputMapper::GetQueuedEventCount() {
    return GetInputState().mQueue.size();
}

void InputMapper::SetActive(bool active) {
    if (active == mbActive) return;
    ReleaseFunctionRefs();
    mbActive = active;
    InputState& state = GetInputState();
    if (active) {
        // The mapper's record is taken once, when it is first switched on: the one that it was loaded into,
        // else the one that holds it.
        if (mhRecord.IsEmpty() && mpCacheRecord) mhRecord = HandleBase(mpCacheRecord);
        if (mhRecord.IsEmpty() && ObjCacheMgr::Get())
            mhRecord = ObjCacheMgr::Get()->FindObjectInfoByObject(this);
        mhRecord.ModifyLockCount(+1);
        Remove(state.mActive, this);
        if (std::find(state.mPending.begin(), state.mPending.end(), this) == state.mPending.end())
            state.mPending.push_back(this);
    } else {
        mhRecord.ModifyLockCount(-1);
        Remove(state.mActive, this);
        Remove(state.mPending, this);
    }
}

void InputMapper::ReleaseFunctionRefs() {
    for (EventMapping& mapping : mMappedEvents) ScriptManager::ReleaseReference(mapping.mFunctionRef);
}

void InputMapper::AddEvent(int code, int type, std::string_view function) {
    EventMapping& mapping = mMappedEvents.Append();
    mapping.mInputCode = code;
    mapping.mEvent = type;
    mapping.mScriptFunction = String(function);
}

void InputMapper::AddEventCallback(int code, int type, CallbackPtr callback) {
    AddEvent(code, type, {});
    AddCallback(mMappedEvents.GetSize() - 1, std::move(callback));
}

void InputMapper::AddCallback(int index, CallbackPtr callback) {
    if (!mMappedEvents.IsValidIndex(index)) return;
    EventMapping& mapping = mMappedEvents[index];
    if (!mapping.mpCallbacks) mapping.mpCallbacks = std::make_shared<CallbackList>();
    mapping.mpCallbacks->Add(std::move(callback));
}

void InputMapper::DeleteEvent(int index) {
    if (mMappedEvents.IsValidIndex(index)) mMappedEvents.RemoveElement(index);
}

void InputMapper::ClearEvents() {
    mMappedEvents.ClearElements();
}

void InputMapper::SetEventInput(int index, int code) {
    if (mMappedEvents.IsValidIndex(index)) mMappedEvents[index].mInputCode = code;
}

void InputMapper::SetEventType(int index, int type) {
    if (mMappedEvents.IsValidIndex(index)) mMappedEvents[index].mEvent = type;
}

void InputMapper::SetEventFunction(int index, std::string_view function) {
    if (!mMappedEvents.IsValidIndex(index)) return;
    EventMapping& mapping = mMappedEvents[index];
    const std::size_t bracket = function.rfind('(');
    mapping.mScriptFunction = String(function.substr(0, bracket));
    ScriptManager::ReleaseReference(mapping.mFunctionRef);
}

void InputMapper::Dispatch(RawEvent& event) {
    if (!mbActive) return;
    if (!event.mIMAPFilter.empty() && std::find(event.mIMAPFilter.begin(), event.mIMAPFilter.end(),
                                                GetWeakPointerID()) == event.mIMAPFilter.end())
        return;

    // The record outlives the dispatch, and its lock keeps the cache from unloading the mapper meanwhile.
    const HandleBase record = mhRecord;
    record.ModifyLockCount(+1);
    const std::uint32_t self = GetWeakPointerID();
    // The table is read afresh at every index, since a function may change it.
    for (int i = 0; IsAlive(self, this) && mbActive && i < mMappedEvents.GetSize(); ++i) {
        if (mMappedEvents[i].mInputCode == event.mKey && mMappedEvents[i].mEvent == event.mType)
            Fire(i, event);
    }
    record.ModifyLockCount(-1);
}

void InputMapper::Fire(int index, RawEvent& event) {
    const std::uint32_t self = GetWeakPointerID();
    // Copied: a lookup may run a finalizer of the script's, which may change the mappings or let the mapper
    // go.
    const EventMapping& mapping = mMappedEvents[index];
    const std::uint64_t serial = mapping.mSerial;
    const int code = mapping.mInputCode;
    const int type = mapping.mEvent;
    const String function = mapping.mScriptFunction;
    const auto stillFired = [&] {
        return IsAlive(self, this) && mbActive && mMappedEvents.IsValidIndex(index) &&
               mMappedEvents[index].mSerial == serial;
    };
    const std::optional<String> agent = GetAgentName(event.mAgentId);
    if (!agent) event.mAgentId = 0;
    const String agentName = agent.value_or(String());

    // A name that depends on the agent is looked up for each event; any other keeps its first lookup.
    const bool perAgent = function.Contains(kAgentMarker);
    int reference = perAgent ? 0 : mapping.mFunctionRef;
    bool kept = reference != 0;
    if (!kept) {
        String name = function;
        if (perAgent && agent) {
            name.replace(name.find(kAgentMarker), kAgentMarker.size(), agentName);
            name.ReplaceSpaces();
        }
        reference = LookUpFunction(name);
        // What the lookup removed or switched off stays silent too.
        if (!stillFired()) return ScriptManager::ReleaseReference(reference);
        EventMapping& looked = mMappedEvents[index];
        kept = !perAgent && looked.mFunctionRef == 0 && looked.mScriptFunction == function;
        if (kept) looked.mFunctionRef = reference;
    }
    // Once the call has begun, the function is on the stack, so the mapping may go meanwhile.
    if (reference != 0) CallEventFunction(reference, code, type, event, agentName);
    if (!kept) ScriptManager::ReleaseReference(reference);

    // What the function removed or switched off stays silent.
    if (!stillFired()) return;
    if (const std::shared_ptr<CallbackList> callbacks = mMappedEvents[index].mpCallbacks)
        callbacks->Call(RefTo(event));
}

}  // namespace kestrune
