// The script side of an engine object, and of a script thread: a pooled record that binds the object and its
// type to one Lua table. The table holds, under "__ScriptObject", a userdata with the record's address; the
// record keeps the table alive while the engine owns it, and a resource's record stays script-locked while it
// is bound. A record that goes clears its userdata, so a table that a script kept converts to no object.

#pragma once

#include <cstdint>

#include "core/flags.h"
#include "core/linked_list.h"
#include "core/symbol.h"

struct lua_State;

namespace kestrune {

class MetaClassDescription;

class ScriptObject : public ListNode<ScriptObject> {
public:
    enum class State { ePlain = 1, eSleeping = 2, eRunning = 3, eRetired = 4, eSymbol = 5 };

    // Bits of mFlags.
    enum : std::uint32_t {
        kTimedSleep = 0x1,
        kGivenToCollector = 0x2,
        kCollected = 0x4,
        kHeldElement = 0x8,
        kNotAllowedToSleep = 0x80,
        kOnPlainList = 0x100,
        kOnThreadList = 0x200,
        kOnCollectorList = 0x400,
    };

    static constexpr int kNoReference = -1;

    ScriptObject();
    ~ScriptObject();
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    // Unbinds the old object, then binds the new one, which a resource's record script-locks.
    void SetObject(void* object, const MetaClassDescription* type);
    [[nodiscard]] void* GetObject() const { return mpObject; }
    [[nodiscard]] const MetaClassDescription* GetClassDescription() const { return mpType; }
    // Whether the record still stands for something: an object, a symbol or a thread. The record of an object
    // that went holds none, while a script may keep its table.
    [[nodiscard]] bool IsLive() const { return mpObject || mState != State::ePlain; }

    // Makes this a symbol object, whose table compares by symbol.
    void SetSymbol(Symbol symbol);
    [[nodiscard]] Symbol GetSymbol() const { return mSymbol; }

    [[nodiscard]] State GetState() const { return mState; }
    [[nodiscard]] bool IsThread() const {
        return mState == State::eSleeping || mState == State::eRunning || mState == State::eRetired;
    }
    // Moves the object to the list of its new state.
    void SetState(State state);

    // Pushes the table, made on demand, and answers the stack top. Unless the engine keeps a reference, an
    // object of a transient type is given to the collector at once.
    int PushTable(lua_State* state, bool keepEngineReference = true);
    // Made on the state that asks for it, so that a script heap that is full fails that state's call, which
    // is protected, and not one of the main state outside any call. Answers whether the record is still
    // there: the collector may run a finalizer of the script's meanwhile, which may release it, and then a
    // push pushes nil.
    bool CreateTable(lua_State* state);
    [[nodiscard]] bool HasValidTable() const;
    void ReleaseTable();
    // From here on the table alone keeps the record, which returns to the pool when Lua collects it.
    void GiveToCollector(lua_State* state, bool tableOnTop);
    // Unbinds everything and lets the userdata go, which converts to no record afterwards.
    void Clear();

    // Fills the fields of each new table of an object of that type, with the table on top of the state; a
    // higher layer installs it at start-up. Null removes it.
    using TableFiller = void (*)(lua_State* state, void* object);
    static void SetTableFiller(const MetaClassDescription* type, TableFiller filler);

    // Unbinds every record of an object that goes, so that a table that a script kept converts to no object;
    // the next step releases those whose tables the engine kept.
    static void LetGoOf(const void* object);
    // The record stands for an element of a container: it is let go of as the container moves or frees the
    // memory that holds it (LetGoOfElements), until it is bound to something else.
    void HoldAsElement();
    static void LetGoOfElements(const void* first, std::size_t bytes);

    // Whether the userdata is this live record's own.
    [[nodiscard]] static ScriptObject* FromUserdata(void* userdata);

    // Tells a record from a later one at the same address: whoever holds a record while a finalizer of the
    // script's may run, which any new table or text may do, and which may release the record, asks again.
    [[nodiscard]] std::uint64_t GetSerial() const { return mSerial; }
    [[nodiscard]] static bool IsStill(const ScriptObject* record, std::uint64_t serial);

    // Thread fields.
    int mCoroutine = kNoReference;
    int mWaitCount = 0;
    int mWaitedId = -1;
    float mRemainingTime = 0.0f;
    // Tells this thread's waits apart from those that a wake ended, and from a later thread's in the same
    // record; 0 while it waits for nothing.
    std::uint64_t mWaitSerial = 0;
    // The host's last step that came to this thread, which takes no second turn in it.
    std::uint64_t mLastStep = 0;
    Flags mFlags{kOnPlainList};

private:
    friend class ScriptManager;

    void Relink();
    void SetLinkFlag(std::uint32_t flag);
    void StopHoldingElement();

    int mTable = kNoReference;
    State mState = State::ePlain;
    void* mpObject = nullptr;
    const MetaClassDescription* mpType = nullptr;
    Symbol mSymbol;
    // The block of the userdata in the table, which holds this record's address while it lives.
    void* mpUserdata = nullptr;
    std::uint64_t mSerial = 0;
};

// Writes the location and ": ScriptObject is not of requested type." while a script thread runs.
void ScriptObjectTypeError(const ScriptObject* object);

}  // namespace kestrune
