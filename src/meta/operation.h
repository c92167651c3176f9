// A meta operation does one generic thing to an object of any reflected type. Each is a constant that is
// called like a function: it runs the type's own version when the type has installed one, and otherwise its
// default.
//
//     Meta::Serialize(wick, stream);
//     type.On(Meta::Serialize, &Wick::Serialize);
//
// The operations that need no higher layer are in "meta/operations.h"; a layer that owns the arguments of
// another one defines it in the same way.

#pragma once

#include <concepts>

#include "meta/class_description.h"

namespace kestrune {

enum class MetaOperationId {
    AddToCache = 0,
    AddToChore = 2,
    AddToChoreAgentInst = 3,
    AddToPanel = 4,
    ConvertFrom = 6,
    CreateAnimMixer = 7,
    CreateKeyFramedValue = 8,
    Equivalence = 9,
    FromString = 10,
    GetLength = 11,
    Interpolate = 12,
    LoadDependantResources = 13,
    MouseWheel = 14,
    ObjectState = 15,
    OpenEditor = 16,
    PrepareToArchive = 17,
    ScriptLock = 18,
    ScriptUnlock = 19,
    Serialize = 20,
    BuildVersionInfo = 21,
    SetObjectName = 22,
    ToString = 23,
    GetObjectName = 24,
    Load = 25,
    ResourceUnlock = 26,
    ResourceLock = 27,
    CollectTyped = 28,
    Writeback = 29,
    GetDefaultFadeTime = 30,
    Generate = 31,
    SendToTextTarget = 32,
    SendToTextTargetAlt1 = 33,
};

enum class MetaResult { eFailed, eDone, eNotHandled };

// Wherever results are combined, "not handled" is no failure.
constexpr bool Succeeded(MetaResult result) {
    return result != MetaResult::eFailed;
}

constexpr MetaResult ToMetaResult(bool done) {
    return done ? MetaResult::eDone : MetaResult::eFailed;
}

// T's description, registering T first if need be. Defined in "meta/type_builder.h".
template <class T>
[[nodiscard]] const MetaClassDescription& TypeOf();

// Operations that only read their object take it as an ObjectRef all the same, so this drops a const.
template <class T>
[[nodiscard]] ObjectRef RefTo(const T& object) {
    return {const_cast<T*>(&object), &TypeOf<T>()};
}

[[nodiscard]] inline ObjectRef RefTo(ValueRef value) {
    return {const_cast<void*>(value.mpObject), value.mpType};
}

[[nodiscard]] inline ObjectRef RefTo(ObjectRef object) {
    return object;
}

// The complete object and its own type, given a reference to a polymorphic base.
template <class T>
[[nodiscard]] ObjectRef DynamicRefTo(const T& object) {
    return TypeOf<T>().GetDynamicDescription(const_cast<T*>(&object));
}

template <class... Args>
class MetaOperation {
public:
    using Function = MetaResult (*)(ObjectRef, Args...);
    using Thunk = MetaResult (*)(const MetaOperationSlot&, ObjectRef, Args...);

    constexpr MetaOperation(MetaOperationId id, Function defaultFunction)
        : mId(id), mpDefault(defaultFunction) {}
    constexpr MetaOperation(MetaOperationId id, MetaResult defaultResult)
        : mId(id), mDefaultResult(defaultResult) {}

    [[nodiscard]] constexpr int GetId() const { return static_cast<int>(mId); }
    [[nodiscard]] bool IsInstalledOn(const MetaClassDescription& type) const {
        return type.GetOperation(GetId()).mpThunk;
    }

    // The object is a typed reference, an ObjectRef or a ValueRef.
    template <class T>
    MetaResult operator()(const T& object, Args... args) const {
        const ObjectRef self = RefTo(object);
        const MetaOperationSlot& slot = self.mpType->GetOperation(GetId());
        return slot.mpThunk ? reinterpret_cast<Thunk>(slot.mpThunk)(slot, self, args...)
                            : Default(self, args...);
    }

    // What a type without its own version gets. A type's own version may build on it.
    template <class T>
    MetaResult Default(const T& object, Args... args) const {
        return mpDefault ? mpDefault(RefTo(object), args...) : mDefaultResult;
    }

    // Runs the operation on every member and base class, even after one has failed.
    template <class T>
    MetaResult ForEachMember(const T& object, Args... args) const {
        const ObjectRef self = RefTo(object);
        bool ok = true;
        for (const MetaMemberDescription& member : self.mpType->GetMembers()) {
            if (member.HasStorage()) ok &= Succeeded((*this)(member.In(self.mpObject), args...));
        }
        return ToMetaResult(ok);
    }

private:
    MetaOperationId mId;
    Function mpDefault = nullptr;
    MetaResult mDefaultResult = MetaResult::eNotHandled;
};

}  // namespace kestrune
