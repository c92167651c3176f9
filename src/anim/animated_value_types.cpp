#include "anim/animated_value_types.h"

#include "anim/animation.h"
#include "anim/animation_mixer.h"
#include "anim/keyframed_value.h"
#include "anim/phoneme_table.h"
#include "anim/playback_controller.h"
#include "anim/registration.h"
#include "anim/skeleton.h"
#include "meta/describe.h"
#include "meta/type_registry.h"
#include "meta/typed/enumerations.h"
#include "meta/typed/pointers.h"
#include "props/property_set.h"
#include "resource/handle_types.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

template <class T>
void SetFactoryRange(KeyframedValue<T>& track) {
    if constexpr (std::is_same_v<T, float>) {
        track.mMinVal = 0.0f;
        track.mMaxVal = 1.0f;
    } else if constexpr (std::is_same_v<T, int>) {
        track.mMinVal = 0;
        track.mMaxVal = 10;
    }
}

// The operations are the value type's, and take no object of it.
template <class T, class Builder>
void InstallFactories(Builder type) {
    type.On(Meta::CreateKeyFramedValue, [](ObjectRef, AnimationValueInterfaceBase*& made) {
        auto* track = new KeyframedValue<T>;
        SetFactoryRange(*track);
        made = track;
    });
    type.On(Meta::CreateAnimMixer,
            [](ObjectRef, AnimationValueInterfaceBase*& made) { made = new AnimationMixer<T>; });
}

template <class T>
void InstallFactories() {
    InstallFactories<T>(ExtendType<T>());
}

// The number of an enumeration value, which lies in its member "mVal".
const int* GetEnumNumber(ObjectRef value) {
    const MetaMemberDescription* number = value.mpObject ? value.mpType->FindMember("mVal") : nullptr;
    return number ? static_cast<const int*>(number->In(value.mpObject).mpObject) : nullptr;
}

void InstallEnumValueOperations(const MetaClassDescription& type) {
    TypeBuilder<EnumBase> builder(const_cast<MetaClassDescription&>(type));
    builder.On(Meta::CreateKeyFramedValue, [](ObjectRef value, AnimationValueInterfaceBase*& made) {
        auto* track = new KeyframedValue<int>;
        if (const int* number = GetEnumNumber(value)) track->SetValue(0.0f, *number, eTangentKnot);
        made = track;
    });
    builder.On(Meta::CreateAnimMixer,
               [](ObjectRef, AnimationValueInterfaceBase*& made) { made = new AnimationMixer<int>; });
}

}  // namespace

std::unique_ptr<AnimationValueInterfaceBase> CreateKeyframedValue(const MetaClassDescription& type,
                                                                  const void* value) {
    AnimationValueInterfaceBase* made = nullptr;
    if (!Succeeded(Meta::CreateKeyFramedValue(ObjectRef{const_cast<void*>(value), &type}, made)))
        return nullptr;
    return std::unique_ptr<AnimationValueInterfaceBase>(made);
}

std::unique_ptr<AnimationValueInterfaceBase> CreateMixer(const MetaClassDescription& type) {
    AnimationValueInterfaceBase* made = nullptr;
    if (!Succeeded(Meta::CreateAnimMixer(ObjectRef{nullptr, &type}, made))) return nullptr;
    return std::unique_ptr<AnimationValueInterfaceBase>(made);
}

void InstallScriptEnumValueOperations(const MetaClassDescription& type) {
    auto& own = MetaClassDescription_Typed<ScriptEnum>::GetMetaClassDescription();
    TypeBuilder<ScriptEnum>(own).AddFlags(ClassFlag::kScriptEnum);
    for (MetaClassDescription* described : {&own, &const_cast<MetaClassDescription&>(type)}) {
        TypeBuilder<ScriptEnum> builder(*described);
        builder.On(Meta::Equivalence, Meta::CompareWithOperator<ScriptEnum>)
            .On(Meta::ToString, [](const ScriptEnum& value, String& text) { text = value.mCurValue; })
            .On(Meta::FromString, [](ScriptEnum& value, const String& text) { value.mCurValue = text; });
        // A track remembers the enumeration it was made for.
        builder.On(Meta::CreateKeyFramedValue, [](ObjectRef value, AnimationValueInterfaceBase*& made) {
            auto* track = new KeyframedValue<ScriptEnum>;
            track->mMinVal.mCurValue = value.mpType->GetFullName();
            made = track;
        });
        builder.On(Meta::CreateAnimMixer, [](ObjectRef, AnimationValueInterfaceBase*& made) {
            made = new AnimationMixer<ScriptEnum>;
        });
    }
}

namespace {

void DescribeScriptEnum(TypeBuilder<ScriptEnum> type, std::vector<MetaNamedValue> values) {
    type.AddFlags(ClassFlag::kScriptEnum | ClassFlag::kValue | ClassFlag::kEditorHidden)
        .Resource("", "ScriptEnum")
        .Member("mCurValue", &ScriptEnum::mCurValue, MemberFlag::kRuntime)
        .TextValues(std::move(values));
    InstallScriptEnumValueOperations(type.GetDescription());
}

// Keys that a file holds of an enumeration that no script has defined yet in this start-up are read, kept and
// written again as they stand, since every enumeration is stored in ScriptEnum's own layout.
const MetaClassDescription* MakeScriptEnumStandIn(Symbol name, std::uint32_t versionCrc) {
    if (versionCrc != TypeOf<ScriptEnum>().GetSerializedVersionInfo().mVersionCrc) return nullptr;
    MetaClassDescription& type =
        TypeRegistry::AddRuntimeStandIn(name, MetaClassDescription_Typed<ScriptEnum>::Create);
    if (type.GetMembers().empty())
        DescribeScriptEnum(TypeBuilder<ScriptEnum>(type).RepresentedAs<ScriptEnum>(), {});
    return &type;
}

}  // namespace

void DefineScriptEnum(const String& name, std::vector<MetaNamedValue> values) {
    DescribeScriptEnum(DefineRuntimeType<ScriptEnum>(name), std::move(values));
}

void RegisterAnimationTypes() {
    RegisterTypes<PlaybackController, DCArray<Ptr<HandleObjectInfo>>, PhonemeKey, AnimOrChore>();
    RegisterTypes<Animation, Skeleton, PhonemeTable, Ptr<Animation>>();
    ScriptManager::GetShutdownHooks().mDeleteUnreferencedControllers =
        &PlaybackController::DeleteUnreferenced;
    detail::RegisterKeyframedValueTypes();
    detail::RegisterKeyframedHandleTypes();
    detail::RegisterMixerTypes();

    // Script enumerations get theirs when a script first declares one.
    InstallFactories<float>();
    InstallFactories<int>();
    InstallFactories<bool>();
    InstallFactories<Vector3>();
    InstallFactories<Quaternion>();
    InstallFactories<Color>();
    InstallFactories<String>();
    InstallFactories<AnimOrChore>();
    InstallFactories<PhonemeKey>();
    ForEachResourceClass([]<class R>(TypeTag<R>) { InstallFactories<Handle<R>>(); });
    // Those described so far, and those of the layers above as they are described.
    for (const MetaClassDescription* type : MetaClassDescription::GetAll()) {
        if (type->GetFlags().Has(ClassFlag::kEnum)) InstallEnumValueOperations(*type);
    }
    Meta::SetEnumOperationsInstaller(&InstallEnumValueOperations);
    PropertySet::SetStoredTypeMaker(&MakeScriptEnumStandIn);
}

}  // namespace kestrune
