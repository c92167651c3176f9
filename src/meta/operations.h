// The operations that every layer can use, with their arguments and their defaults.

#pragma once

#include <vector>

#include "core/math/scalar.h"
#include "meta/operation.h"

namespace kestrune::Meta {

struct EquivalenceArgs {
    const void* mpCompareTo;  // Of the object's own type.
    bool mResult = false;
};

struct InterpolateArgs {
    float mFactor;         // 0 leaves the object as it is; 1 gives the target.
    const void* mpTarget;  // Of the object's own type.
};

struct ObjectStateArgs {
    std::uint32_t mCrc = 0;
    bool mbVerbose = false;
};

struct CollectTypedInfo {
    const MetaClassDescription* mpWantedClass;
    std::vector<void*> mResults;  // In the order in which they were met.
};

// Load is called on a null object of the wanted type.
struct LoadInfo {
    String mName;
    bool mbLoaded = false;
    OwnedObject mpObject;
    // Instead of an object of its own, one that lives elsewhere; its owner makes the record forget it before
    // it goes.
    ObjectRef mBorrowedObject;
};

MetaResult MetaOperation_BuildVersionInfo(ObjectRef self, SerializedVersionInfo& record);
MetaResult MetaOperation_CollectTyped(ObjectRef self, CollectTypedInfo& info);
MetaResult MetaOperation_ConvertFrom(ObjectRef self, ValueRef source);
MetaResult MetaOperation_Equivalence(ObjectRef self, EquivalenceArgs& args);
MetaResult MetaOperation_Generate(ObjectRef self);
MetaResult MetaOperation_GetDefaultFadeTime(ObjectRef self, float& seconds);
MetaResult MetaOperation_GetLength(ObjectRef self, float& length);
MetaResult MetaOperation_GetObjectName(ObjectRef self, String& name);
MetaResult MetaOperation_Load(ObjectRef self, LoadInfo& info);
MetaResult MetaOperation_ObjectState(ObjectRef self, ObjectStateArgs& args);
MetaResult MetaOperation_Serialize(ObjectRef self, MetaStream& stream);
MetaResult MetaOperation_ToString(ObjectRef self, String& text);

// Storing
inline constexpr MetaOperation<MetaStream&> Serialize{MetaOperationId::Serialize, MetaOperation_Serialize};
inline constexpr MetaOperation<SerializedVersionInfo&> BuildVersionInfo{MetaOperationId::BuildVersionInfo,
                                                                        MetaOperation_BuildVersionInfo};
inline constexpr MetaOperation<LoadInfo&> Load{MetaOperationId::Load, MetaOperation_Load};
inline constexpr MetaOperation<> PrepareToArchive{MetaOperationId::PrepareToArchive, MetaResult::eDone};
inline constexpr MetaOperation<> Writeback{MetaOperationId::Writeback, MetaResult::eNotHandled};

// Values
inline constexpr MetaOperation<ValueRef> ConvertFrom{MetaOperationId::ConvertFrom, MetaOperation_ConvertFrom};
inline constexpr MetaOperation<const String&> FromString{MetaOperationId::FromString, MetaResult::eFailed};
inline constexpr MetaOperation<String&> ToString{MetaOperationId::ToString, MetaOperation_ToString};
inline constexpr MetaOperation<EquivalenceArgs&> Equivalence{MetaOperationId::Equivalence,
                                                             MetaOperation_Equivalence};
inline constexpr MetaOperation<ObjectStateArgs&> ObjectState{MetaOperationId::ObjectState,
                                                             MetaOperation_ObjectState};
inline constexpr MetaOperation<InterpolateArgs> Interpolate{MetaOperationId::Interpolate,
                                                            MetaResult::eNotHandled};

// Walks over an object's members
inline constexpr MetaOperation<CollectTypedInfo&> CollectTyped{MetaOperationId::CollectTyped,
                                                               MetaOperation_CollectTyped};
inline constexpr MetaOperation<> Generate{MetaOperationId::Generate, MetaOperation_Generate};

// Resources
inline constexpr MetaOperation<String&> GetObjectName{MetaOperationId::GetObjectName,
                                                      MetaOperation_GetObjectName};
inline constexpr MetaOperation<const String&> SetObjectName{MetaOperationId::SetObjectName,
                                                            MetaResult::eNotHandled};
inline constexpr MetaOperation<float&> GetLength{MetaOperationId::GetLength, MetaOperation_GetLength};
inline constexpr MetaOperation<float&> GetDefaultFadeTime{MetaOperationId::GetDefaultFadeTime,
                                                          MetaOperation_GetDefaultFadeTime};
inline constexpr MetaOperation<> LoadDependantResources{MetaOperationId::LoadDependantResources,
                                                        MetaResult::eNotHandled};
inline constexpr MetaOperation<> ResourceLock{MetaOperationId::ResourceLock, MetaResult::eNotHandled};
inline constexpr MetaOperation<> ResourceUnlock{MetaOperationId::ResourceUnlock, MetaResult::eNotHandled};
inline constexpr MetaOperation<> ScriptLock{MetaOperationId::ScriptLock, MetaResult::eNotHandled};
inline constexpr MetaOperation<> ScriptUnlock{MetaOperationId::ScriptUnlock, MetaResult::eNotHandled};

// Editors
inline constexpr MetaOperation<> AddToPanel{MetaOperationId::AddToPanel, MetaResult::eDone};
inline constexpr MetaOperation<> OpenEditor{MetaOperationId::OpenEditor, MetaResult::eDone};
inline constexpr MetaOperation<> MouseWheel{MetaOperationId::MouseWheel, MetaResult::eNotHandled};

// A type's own version of an operation for which it has nothing to do.
inline constexpr auto DoNothing = [](auto&&...) {};

// The Equivalence of a type whose operator== says it all.
template <class T>
void CompareWithOperator(const T& value, EquivalenceArgs& args) {
    args.mResult = value == *static_cast<const T*>(args.mpCompareTo);
}

// The Interpolate of a type with arithmetic.
template <class T>
void InterpolateLinearly(T& value, InterpolateArgs args) {
    value = Lerp(value, *static_cast<const T*>(args.mpTarget), args.mFactor);
}

// False for values of different types, and for a type without an Equivalence.
[[nodiscard]] bool AreEquivalent(ValueRef a, ValueRef b);

// A fingerprint of the value.
[[nodiscard]] std::uint32_t GetObjectState(ValueRef value);

// Empty for a type without a text form.
[[nodiscard]] String GetText(ValueRef value);

// The hook is called at the start of every default serialisation that reads, so that a long load can keep its
// display alive.
void SetSerializeProgressHook(void (*hook)());

}  // namespace kestrune::Meta
