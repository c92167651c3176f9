#include "script/script_object.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "core/console.h"
#include "meta/class_description.h"
#include "meta/object_gone.h"
#include "meta/operations.h"
#include "props/property_set.h"
#include "resource/handle.h"
#include "script/script_host.h"

namespace kestrune {
namespace {

constexpr std::uint32_t kListFlags =
    ScriptObject::kOnPlainList | ScriptObject::kOnThreadList | ScriptObject::kOnCollectorList;

bool IsPropertySetRecord(const void* object, const MetaClassDescription* type) {
    if (!object || type != FindType<HandleObjectInfo>()) return false;
    const auto* record = static_cast<const HandleObjectInfo*>(object);
    return record->GetClassDescription() && record->GetClassDescription() == FindType<PropertySet>();
}

void ForgetRecord(ScriptHost& host, const void* object, const ScriptObject* record) {
    const auto [first, last] = host.mRecordsByObject.equal_range(object);
    const auto entry = std::find_if(first, last, [&](const auto& bound) { return bound.second == record; });
    if (entry != last) host.mRecordsByObject.erase(entry);
}

// Sets the metatable that the reference keeps on the value on top. A script reaches the registry through the
// debug library and may have put anything there, so a reference that holds no table sets none.
void SetKeptMetaTable(lua_State* state, int reference) {
    ScriptManager::PushReference(state, reference);
    if (lua_istable(state, -1)) {
        lua_setmetatable(state, -2);
    } else {
        lua_pop(state, 1);
    }
}

struct TableFillerEntry {
    const MetaClassDescription* mpType;
    ScriptObject::TableFiller mpFiller;
};

std::vector<TableFillerEntry>& GetTableFillers() {
    static std::vector<TableFillerEntry> fillers;
    return fillers;
}

}  // namespace

void ScriptObject::SetTableFiller(const MetaClassDescription* type, TableFiller filler) {
    std::vector<TableFillerEntry>& fillers = GetTableFillers();
    std::erase_if(fillers, [&](const TableFillerEntry& entry) { return entry.mpType == type; });
    if (type && filler) fillers.push_back({type, filler});
}

ScriptObject::ScriptObject() {
    static std::uint64_t sLastSerial = 0;
    mSerial = ++sLastSerial;
    GetScriptHost().mPlainObjects.PushBack(this);
    GetScriptHost().mLiveObjects.insert(this);
}

ScriptObject::~ScriptObject() {
    StopHoldingElement();
    GetScriptHost().mLiveObjects.erase(this);
}

void ScriptObject::SetObject(void* object, const MetaClassDescription* type) {
    ScriptHost& host = GetScriptHost();
    StopHoldingElement();
    if (mpObject) {
        Meta::ScriptUnlock(ObjectRef{mpObject, mpType});
        const auto entry = host.mBoundObjects.find(mpObject);
        if (entry != host.mBoundObjects.end() && entry->second == this) host.mBoundObjects.erase(entry);
        ForgetRecord(host, mpObject, this);
    }
    mpObject = object;
    mpType = type;
    if (mpObject) {
        Meta::ScriptLock(ObjectRef{mpObject, mpType});
        host.mBoundObjects[mpObject] = this;
        host.mRecordsByObject.emplace(mpObject, this);
    }
}

void ScriptObject::LetGoOf(const void* object) {
    ScriptHost& host = GetScriptHost();
    if (host.mRecordsByObject.empty()) return;
    const auto [first, last] = host.mRecordsByObject.equal_range(object);
    if (first == last) return;
    for (auto entry = first; entry != last; ++entry) {
        ScriptObject& record = *entry->second;
        record.StopHoldingElement();
        record.mpObject = nullptr;
        record.mpType = nullptr;
        if (!record.mFlags.Has(kGivenToCollector))
            host.mGoneRecords.emplace_back(&record, record.GetSerial());
    }
    host.mRecordsByObject.erase(first, last);
    host.mBoundObjects.erase(object);
}

void ScriptObject::HoldAsElement() {
    if (!mpObject || mFlags.Has(kHeldElement)) return;
    mFlags.Set(kHeldElement);
    GetScriptHost().mHeldElements.push_back(this);
    Meta::HoldElements(1);
}

void ScriptObject::StopHoldingElement() {
    if (!mFlags.Has(kHeldElement)) return;
    mFlags.Clear(kHeldElement);
    std::erase(GetScriptHost().mHeldElements, this);
    Meta::HoldElements(-1);
}

void ScriptObject::LetGoOfElements(const void* first, std::size_t bytes) {
    ScriptHost& host = GetScriptHost();
    if (host.mThread != std::this_thread::get_id()) return;
    const auto from = reinterpret_cast<std::uintptr_t>(first);
    std::vector<const void*> gone;
    for (const ScriptObject* record : host.mHeldElements) {
        const auto at = reinterpret_cast<std::uintptr_t>(record->mpObject);
        if (at >= from && at - from < bytes) gone.push_back(record->mpObject);
    }
    for (const void* object : gone) LetGoOf(object);
}

void ScriptObject::SetSymbol(Symbol symbol) {
    mState = State::eSymbol;
    mSymbol = symbol;
    // A table yet to be made takes the metatable as it is made, on the state that asks for it.
    lua_State* main = GetScriptHost().mpMainState;
    if (!main || mTable <= 0) return;
    PushTable(main);
    if (lua_istable(main, -1)) SetKeptMetaTable(main, GetScriptHost().mSymbolMetaTable);
    lua_pop(main, 1);
}

void ScriptObject::SetState(State state) {
    if (mState == state) return;
    mState = state;
    Relink();
}

void ScriptObject::Relink() {
    ScriptHost& host = GetScriptHost();
    if (mFlags.Has(kGivenToCollector)) {
        host.mCollectedObjects.PushBack(this);
        SetLinkFlag(kOnCollectorList);
    } else if (IsThread()) {
        host.mThreads.PushBack(this);
        SetLinkFlag(kOnThreadList);
    } else if (mState == State::ePlain && !mFlags.Has(kOnPlainList)) {
        host.mPlainObjects.PushBack(this);
        SetLinkFlag(kOnPlainList);
    }
}

void ScriptObject::SetLinkFlag(std::uint32_t flag) {
    mFlags.Clear(kListFlags);
    mFlags.Set(flag);
}

int ScriptObject::PushTable(lua_State* state, bool keepEngineReference) {
    if (mTable <= 0 && !CreateTable(state)) {
        lua_pushnil(state);
        return lua_gettop(state);
    }
    ScriptManager::PushReference(state, mTable);
    if (!keepEngineReference && mTable > 0 && mpObject && mpType &&
        mpType->GetFlags().Has(ClassFlag::kScriptTransient))
        GiveToCollector(state, true);
    return lua_gettop(state);
}

// Every allocation may run a finalizer of the script's, which may release this record, as the destruction of
// its object does, or make its table itself: the record is bound to the table only at the end, and only while
// it is still this record without one.
bool ScriptObject::CreateTable(lua_State* state) {
    ScriptHost& host = GetScriptHost();
    if (!host.mpMainState || !lua_checkstack(state, 4)) return true;
    ReleaseTable();
    const std::uint64_t serial = mSerial;
    const auto unchanged = [&] { return IsStill(this, serial); };
    lua_createtable(state, 0, 2);
    ScriptManager::PushKey(state, ScriptManager::Key::eScriptObject);
    void* userdata = lua_newuserdata(state, sizeof(ScriptObject*));
    *static_cast<ScriptObject**>(userdata) = this;
    lua_rawset(state, -3);
    if (unchanged() && IsPropertySetRecord(mpObject, mpType))
        SetKeptMetaTable(state, host.mPropertySetMetaTable);
    if (unchanged() && mState == State::eSymbol) SetKeptMetaTable(state, host.mSymbolMetaTable);
    for (const TableFillerEntry& entry : GetTableFillers()) {
        if (unchanged() && entry.mpType == mpType && mpObject) entry.mpFiller(state, mpObject);
    }
    if (!unchanged() || mTable > 0) {
        lua_pop(state, 1);
        return unchanged();
    }
    mpUserdata = userdata;
    mTable = ScriptManager::MakeReference(state);
    return true;
}

bool ScriptObject::HasValidTable() const {
    lua_State* main = GetScriptHost().mpMainState;
    if (!main || mTable <= 0) return false;
    ScriptManager::PushReference(main, mTable);
    const bool valid = ScriptManager::IsScriptObjectTable(main, -1);
    lua_pop(main, 1);
    return valid;
}

void ScriptObject::ReleaseTable() {
    ScriptManager::ReleaseReference(mTable);
    mTable = kNoReference;
}

void ScriptObject::GiveToCollector(lua_State* state, bool tableOnTop) {
    ScriptHost& host = GetScriptHost();
    if (mFlags.Has(kGivenToCollector)) return Relink();
    if (mTable > 0 && mpUserdata) {
        if (!tableOnTop) ScriptManager::PushReference(state, mTable);
        if (lua_istable(state, -1)) {
            ScriptManager::PushKey(state, ScriptManager::Key::eScriptObject);
            lua_rawget(state, -2);
        } else {
            lua_pushnil(state);
        }
        if (lua_touserdata(state, -1) == mpUserdata) SetKeptMetaTable(state, host.mCollectedMetaTable);
        lua_pop(state, tableOnTop ? 1 : 2);
    }
    mFlags.Set(kGivenToCollector);
    if (mpObject) {
        const auto entry = host.mBoundObjects.find(mpObject);
        if (entry != host.mBoundObjects.end() && entry->second == this) host.mBoundObjects.erase(entry);
    }
    Relink();
    ReleaseTable();
}

void ScriptObject::Clear() {
    ScriptHost& host = GetScriptHost();
    host.mPlainObjects.Remove(this);
    host.mThreads.Remove(this);
    host.mCollectedObjects.Remove(this);
    mFlags.Clear(kListFlags);
    ScriptManager::ReleaseReference(mCoroutine);
    mCoroutine = kNoReference;
    SetObject(nullptr, nullptr);
    ReleaseTable();
    // A table that a script kept converts to no object from here on, since its userdata is no longer the
    // record's (FromUserdata). The userdata is not written: Lua may have freed it already, as it frees a
    // table that went to the collector once more, or every table when the state closes.
    mpUserdata = nullptr;
    mSymbol = {};
}

bool ScriptObject::IsStill(const ScriptObject* record, std::uint64_t serial) {
    return GetScriptHost().mLiveObjects.contains(record) && record->mSerial == serial;
}

ScriptObject* ScriptObject::FromUserdata(void* userdata) {
    if (!userdata) return nullptr;
    ScriptObject* object = *static_cast<ScriptObject**>(userdata);
    const ScriptHost& host = GetScriptHost();
    if (!object || !host.mLiveObjects.contains(object) || object->mpUserdata != userdata) return nullptr;
    return object;
}

void ScriptObjectTypeError(const ScriptObject* /*object*/) {
    if (lua_State* state = ScriptManager::GetCurrentThreadState())
        Log(Channel::kScriptError, "{}: ScriptObject is not of requested type.\n",
            ScriptManager::GetScriptLocation(state));
}

ScriptObject* ScriptManager::CreateScriptObject(void* object, const MetaClassDescription* type) {
    ScriptObject* created = GetScriptHost().mObjectPool.New();
    created->SetObject(object, type);
    return created;
}

ScriptObject* ScriptManager::FindScriptObject(const void* object) {
    if (!object) return nullptr;
    const auto& bound = GetScriptHost().mBoundObjects;
    const auto entry = bound.find(object);
    return entry != bound.end() ? entry->second : nullptr;
}

ScriptObject* ScriptManager::GetScriptObject(void* object, const MetaClassDescription* type) {
    if (ScriptObject* found = FindScriptObject(object)) return found;
    return object ? CreateScriptObject(object, type) : nullptr;
}

int ScriptManager::PushObject(lua_State* state, const HandleBase& handle) {
    if (handle.IsEmpty()) return 0;
    ScriptObject* object = GetScriptObject(handle.GetRecord(), FindType<HandleObjectInfo>());
    return object->PushTable(state);
}

void ScriptManager::ReleaseScriptObject(ScriptObject* object) {
    if (!object) return;
    object->Clear();
    GetScriptHost().mObjectPool.Delete(object);
}

void ScriptManager::FinishScriptObject(ScriptObject* object) {
    if (object->mTable <= 0) {
        if (object->mFlags.Has(ScriptObject::kGivenToCollector)) return object->Relink();
        return ReleaseScriptObject(object);
    }
    lua_State* main = GetLuaState();
    object->PushTable(main);
    object->GiveToCollector(main, true);
    lua_pop(main, 1);
}

void ScriptManager::ReleaseAllScriptObjects() {
    ScriptHost& host = GetScriptHost();
    while (ScriptObject* object = host.mPlainObjects.GetHead()) ReleaseScriptObject(object);
    while (ScriptObject* thread = host.mThreads.GetHead()) {
        thread->SetState(ScriptObject::State::eRetired);
        ReleaseThread(*thread);
        // A thread that went to the collector has left the list.
        if (host.mThreads.GetHead() == thread) ReleaseScriptObject(thread);
    }
}

void ScriptManager::ReleaseGoneRecords() {
    // Taken first: a release may run a finalizer of the script's, whose objects may go meanwhile.
    for (const auto& [record, serial] : std::exchange(GetScriptHost().mGoneRecords, {})) {
        if (ScriptObject::IsStill(record, serial) && !record->IsLive() &&
            !record->mFlags.Has(ScriptObject::kGivenToCollector))
            ReleaseScriptObject(record);
    }
}

const LinkedList<ScriptObject>& ScriptManager::GetPlainObjects() {
    return GetScriptHost().mPlainObjects;
}

const LinkedList<ScriptObject>& ScriptManager::GetCollectedObjects() {
    return GetScriptHost().mCollectedObjects;
}

}  // namespace kestrune
