// The descriptions of handles. A handle is stored, printed and converted as its resource's name, and none of
// that loads anything.

#pragma once

#include "meta/describe.h"
#include "resource/handle.h"

namespace kestrune {

// Records, every handle and lock, and the containers of them that files can name. After RegisterCoreTypes.
void RegisterResourceTypes();

namespace detail {

// `type` is the class under which a new name is entered in the cache.
void SerializeHandle(HandleBase& handle, const MetaClassDescription* type, MetaStream& stream);
void SerializeCachedHandle(HandleBase& handle, MetaStream& stream);
MetaResult ConvertToHandle(ObjectRef handle, const MetaClassDescription* type, ValueRef source);
MetaResult LoadDependantsOnce(const HandleBase& handle);
void AddHandleToState(const HandleBase& handle, Meta::ObjectStateArgs& args);
void CompareHandles(const HandleBase& handle, Meta::EquivalenceArgs& args);
void GetHandleName(const HandleBase& handle, String& name);

// Unlike a handle made from an empty name, this one is then empty.
[[nodiscard]] HandleBase HandleFromText(std::string_view name, const MetaClassDescription* type);

template <class T>
String ResourceClassName() {
    if constexpr (kResourceClassName<T>.empty()) {
        return Meta::NameOf<T>();
    } else {
        return String(kResourceClassName<T>);
    }
}

template <class H>
void DescribeHandleValue(TypeBuilder<H>& type) {
    type.AddFlags(ClassFlag::kValue).template RepresentedAs<HandleBase>();
    type.On(Meta::AddToPanel, Meta::DoNothing)
        .On(Meta::ObjectState, AddHandleToState)
        .On(Meta::ToString, GetHandleName)
        .On(Meta::Equivalence, CompareHandles);
}

template <class T>
void LockFromText(HandleLock<T>& lock, const String& name) {
    lock = HandleFromText(name, &FindTypeOrBlank<T>());
}

template <class T>
MetaResult ConvertToLock(HandleLock<T>& lock, ValueRef source) {
    if (const auto* name = source.As<String>()) {
        LockFromText(lock, *name);
    } else if (const auto* handle = source.As<Handle<T>>()) {
        lock = *handle;
    } else {
        return Meta::ConvertFrom.Default(lock, source);
    }
    return MetaResult::eDone;
}

}  // namespace detail

template <class T>
String TypeName(TypeTag<Handle<T>>) {
    return Meta::TemplateName("class Handle", {detail::ResourceClassName<T>()});
}

// The animation layer adds the operations that make tracks and mixers.
template <class T>
void Describe(TypeBuilder<Handle<T>>& type) {
    detail::DescribeHandleValue(type);
    type.AddFlags(ClassFlag::kHandle)
        .On(Meta::LoadDependantResources, detail::LoadDependantsOnce)
        .On(Meta::GetObjectName, detail::GetHandleName);
    type.On(Meta::Serialize, [](HandleBase& handle, MetaStream& stream) {
        detail::SerializeHandle(handle, &FindTypeOrBlank<T>(), stream);
    });
    type.On(Meta::FromString, [](HandleBase& handle, const String& name) {
        handle = detail::HandleFromText(name, &FindTypeOrBlank<T>());
    });
    type.On(Meta::ConvertFrom, [](ObjectRef handle, ValueRef source) {
        return detail::ConvertToHandle(handle, &FindTypeOrBlank<T>(), source);
    });
}

template <class T>
String TypeName(TypeTag<HandleLock<T>>) {
    return Meta::TemplateName("class HandleLock", {detail::ResourceClassName<T>()});
}

template <class T>
void Describe(TypeBuilder<HandleLock<T>>& type) {
    detail::DescribeHandleValue(type);
    type.On(Meta::FromString, detail::LockFromText<T>).On(Meta::ConvertFrom, detail::ConvertToLock<T>);
    type.On(Meta::Serialize, [](HandleLock<T>& lock, MetaStream& stream) {
        HandleBase handle = lock;
        detail::SerializeCachedHandle(handle, stream);
        lock = handle;
    });
}

}  // namespace kestrune
