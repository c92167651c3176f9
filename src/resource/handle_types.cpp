#include "resource/handle_types.h"

namespace kestrune {
namespace {

// Null unless the value is a Handle<T> of some T.
const HandleBase* AsHandle(ValueRef value) {
    const bool isHandle = value.mpType->GetFlags().Has(ClassFlag::kHandle);
    return isHandle ? static_cast<const HandleBase*>(value.mpObject) : nullptr;
}

// Nothing when the resource cannot be had.
std::optional<MetaResult> LoadDependants(const HandleBase& handle) {
    if (handle.IsEmpty() || (!handle.IsLoaded() && !handle.GetRecord()->Load())) return std::nullopt;
    const HandleLock<void> lock(handle);
    const ObjectRef object = lock.GetObjectRef();
    return object.mpObject ? Meta::LoadDependantResources(object) : MetaResult::eNotHandled;
}

// An empty name leaves the handle as it was.
void SerializeName(HandleBase& handle, String name, const MetaClassDescription* type, MetaStream& stream) {
    if (stream.IsReading()) name.clear();
    stream.SerializeString(name);
    if (stream.IsReading() && !name.empty()) handle.SetObject(name, type);
}

MetaResult ShareRecord(HandleBase& handle, ValueRef source) {
    const HandleBase* other = AsHandle(source);
    if (!other) return Meta::ConvertFrom.Default(handle, source);
    handle = *other;
    return MetaResult::eDone;
}

}  // namespace

void detail::SerializeHandle(HandleBase& handle, const MetaClassDescription* type, MetaStream& stream) {
    SerializeName(handle, handle.GetObjectName(), type, stream);
}

void detail::SerializeCachedHandle(HandleBase& handle, MetaStream& stream) {
    SerializeName(handle, handle.IsCached() ? handle.GetObjectName() : String(), nullptr, stream);
}

HandleBase detail::HandleFromText(std::string_view name, const MetaClassDescription* type) {
    return name.empty() ? HandleBase() : HandleBase(name, type);
}

MetaResult detail::ConvertToHandle(ObjectRef handle, const MetaClassDescription* type, ValueRef source) {
    const HandleBase* other = AsHandle(source);
    const String* name = other ? &other->GetObjectName() : source.As<String>();
    if (!name) return Meta::ConvertFrom.Default(handle, source);
    *static_cast<HandleBase*>(handle.mpObject) = HandleFromText(*name, type);
    return MetaResult::eDone;
}

// Stopping at what is loaded already also ends the walk when resources refer to each other.
MetaResult detail::LoadDependantsOnce(const HandleBase& handle) {
    return handle.IsLoaded() ? MetaResult::eDone : LoadDependants(handle).value_or(MetaResult::eNotHandled);
}

void detail::AddHandleToState(const HandleBase& handle, Meta::ObjectStateArgs& args) {
    args.mCrc = CRC32(args.mCrc, AsBytes(handle.GetObjectName()));
}

void detail::CompareHandles(const HandleBase& handle, Meta::EquivalenceArgs& args) {
    Meta::CompareWithOperator(handle, args);
}

void detail::GetHandleName(const HandleBase& handle, String& name) {
    name = handle.GetObjectName();
}

void Describe(TypeBuilder<HandleBase>& type) {
    type.On(Meta::Serialize, detail::SerializeCachedHandle)
        .On(Meta::ConvertFrom, ShareRecord)
        .On(Meta::ObjectState, detail::AddHandleToState)
        .On(Meta::AddToPanel, Meta::DoNothing)
        .On(Meta::GetObjectName, detail::GetHandleName);
    type.On(Meta::LoadDependantResources, [](const HandleBase& handle) {
        return Succeeded(LoadDependants(handle).value_or(MetaResult::eFailed));
    });
}

void RegisterResourceTypes() {
    RegisterTypes<HandleObjectInfo, Ptr<HandleObjectInfo>, HandleBase>();
    ForEachResourceClass([]<class T>(TypeTag<T>) { RegisterTypes<Handle<T>>(); });
    RegisterTypes<HandleLock<LanguageResource>, HandleLock<PropertySet>, HandleLock<Scene>,
                  HandleLock<Skeleton>>();

    RegisterTypes<DCArray<Handle<AnimOrChore>>, DCArray<Handle<AudioData>>, DCArray<Handle<Chore>>,
                  DCArray<Handle<K3Texture>>, DCArray<Handle<PropertySet>>, DCArray<Handle<Rules>>,
                  DCArray<Handle<Scene>>, DCArray<Handle<SoundData>>, DCArray<HandleLock<Scene>>>();
    RegisterTypes<Map<Handle<StyleGuide>, Handle<StyleGuide>>>();
}

}  // namespace kestrune
