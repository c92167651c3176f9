#include "chore/chore_operations.h"
#include "meta/describe.h"

#include "acting/procedural_eyes.h"
#include "acting/procedural_look_at.h"
#include "audio/sound.h"
#include "chore/chore_inst.h"
#include "language/language_database.h"
#include "language/language_resource_proxy.h"
#include "language/subtitle.h"
#include "meta/type_builder.h"
#include "render/assets/texture.h"
#include "resource/obj_cache_mgr.h"
#include "scene/agent.h"
#include "scene/animation_manager.h"
#include "scene/scene.h"

namespace kestrune {
namespace {

constexpr Symbol kPanName{"pan"};
constexpr Symbol kPitchName{"pitch"};
constexpr int kPanCurve = 0x21;
constexpr int kPitchCurve = 0x22;

// The object with its most derived class, or nothing.
ObjectRef LoadedObject(const HandleBase& handle) {
    if (!handle.IsLoaded()) return {};
    const ObjectRef object = handle.GetObjectRef();
    return object.mpObject ? object.mpType->GetDynamicDescription(object.mpObject) : ObjectRef{};
}

// An animation puts its values, and those of its variants from the agent's animation sets, into the instance.
MetaResult AddAnimationToAgentInst(Animation& animation, ChoreAgentInst& inst) {
    PlaybackController* controller = inst.GetCurrentController();
    Agent* agent = inst.GetAgent();
    if (!controller || !agent || !agent->GetNode()) return MetaResult::eDone;
    std::vector<Animation*> animations{&animation};
    if (controller->mFlags.Has(PlaybackController::kVoice)) {
        if (HandleObjectInfo* record = animation.GetHandleObjectInfo()) controller->AddResource(*record);
    } else {
        AnimationManager& manager = agent->GetNode()->GetOrCreateObject<AnimationManager>();
        manager.SetAgent(agent);
        animations = manager.CollectAnimations(*controller, animation);
    }
    const ChoreResource* resource = inst.GetCurrentResource();
    const bool filterMover = resource && resource->mFlags.Has(ChoreResource::kFilterMoverData);
    for (Animation* each : animations) {
        // A copy of the list: values are only read, but an instance may add to itself.
        std::vector<AnimationValueInterfaceBase*> values;
        for (const auto& value : each->mValues) values.push_back(value.get());
        for (AnimationValueInterfaceBase* value : values) {
            if (controller->mFlags.Has(PlaybackController::kSkipSparseValues) && value->HasFewerThanTwoKeys())
                continue;
            if (filterMover && value->GetKind() == AnimationValueInterfaceBase::kNode) continue;
            inst.AddValue(*controller, value);
        }
    }
    return MetaResult::eDone;
}

KeyframedValue<float>* AddFloatCurve(ChoreResource& resource, Symbol name, int kind, float low, float high) {
    if (resource.mControlAnimation.FindAnimatedValue(name)) return nullptr;
    auto curve = std::make_unique<KeyframedValue<float>>();
    curve->mName = name;
    curve->SetKind(kind);
    curve->SetValueRange(low, high);
    return static_cast<KeyframedValue<float>*>(&resource.mControlAnimation.AddValue(std::move(curve)));
}

// A sound gets its pan and pitch curves besides the two of every resource.
MetaResult AddSoundToChore(SoundData&, ChoreResource& resource) {
    resource.EnsureControlCurves();
    if (KeyframedValue<float>* pan = AddFloatCurve(resource, kPanName, kPanCurve, -1.0f, 1.0f))
        pan->SetValue(0.0f, 0.0f);
    if (KeyframedValue<float>* pitch = AddFloatCurve(resource, kPitchName, kPitchCurve, 0.0f, 2.0f))
        pitch->SetValue(0.0f, 1.0f);
    return MetaResult::eDone;
}

MetaResult AddSoundToAgentInst(ObjectRef self, ChoreAgentInst& inst) {
    PlaybackController* controller = inst.GetCurrentController();
    const ChoreResource* resource = inst.GetCurrentResource();
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (!controller || !resource || !cache) return MetaResult::eDone;
    const Handle<SoundData> sound(resource->mhObject.GetClassDescription() == self.mpType
                                      ? resource->mhObject
                                      : cache->FindObjectInfoByObject(self.mpObject));
    if (Sound* playing = PlaySoundUnder(sound, *controller)) {
        playing->DrivePanAndPitch(resource->FindControlValue(kPanName),
                                  resource->FindControlValue(kPitchName));
    }
    return MetaResult::eDone;
}

// A line's animation and voice take part as their own resources would.
MetaResult AddLineToChore(LanguageResource& line, ChoreResource& resource) {
    resource.EnsureControlCurves();
    if (const ObjectRef animation = LoadedObject(line.mhAnimation); animation.mpObject)
        Meta::AddToChore(animation, resource);
    if (const ObjectRef voice = LoadedObject(line.mhVoiceData); voice.mpObject)
        Meta::AddToChore(voice, resource);
    return MetaResult::eDone;
}

// The line shows as a subtitle for as long as its controller plays; the voice plays through its own
// operation.
MetaResult AddLineToAgentInst(LanguageResource& line, ChoreAgentInst& inst) {
    PlaybackController* controller = inst.GetCurrentController();
    if (!controller) return MetaResult::eDone;
    const ChoreResource* resource = inst.GetCurrentResource();
    Subtitle::Create(Handle<LanguageResource>(line.GetName()), *controller, FindDialogInstance(*controller));
    // Its create callbacks may have read the lines again, and with them this one, which the chore's own
    // record then finds anew.
    const LanguageResource* spoken = resource ? resource->mhObject.As<LanguageResource>() : &line;
    if (!spoken) return MetaResult::eDone;
    if (const ObjectRef animation = LoadedObject(spoken->mhAnimation); animation.mpObject)
        Meta::AddToChoreAgentInst(animation, inst);
    if (Sound* voice = PlayLineVoice(*spoken, *controller)) {
        if (resource)
            voice->DrivePanAndPitch(resource->FindControlValue(kPanName),
                                    resource->FindControlValue(kPitchName));
    }
    return MetaResult::eDone;
}

// A texture's animation channels, each under the texture's name: moves, scales and a rotation, the texture
// that replaces it, and whether it shows.
template <class T>
void AddTextureChannel(Animation& animation, Symbol name, int kind, T low, T high) {
    for (const auto& value : animation.mValues) {
        if (value->mName == name && value->GetKind() == kind) return;
    }
    auto channel = std::make_unique<KeyframedValue<T>>();
    channel->mName = name;
    channel->SetKind(kind);
    channel->mMinVal = low;
    channel->mMaxVal = high;
    animation.AddValue(std::move(channel));
}

MetaResult AddTextureToChore(K3Texture& texture, ChoreResource& resource) {
    using Kind = AnimationValueInterfaceBase::Kind;
    Animation& animation = resource.mControlAnimation;
    const Symbol name(texture.mName);
    AddTextureChannel(animation, name, Kind::kTextureMoveU, -1.0f, 1.0f);
    AddTextureChannel(animation, name, Kind::kTextureMoveV, -1.0f, 1.0f);
    AddTextureChannel(animation, name, Kind::kTextureScaleU, 0.0f, 2.0f);
    AddTextureChannel(animation, name, Kind::kTextureScaleV, 0.0f, 2.0f);
    AddTextureChannel(animation, name, Kind::kTextureRotate, -180.0f, 180.0f);
    AddTextureChannel(animation, name, Kind::kTextureOverride, String(), String());
    AddTextureChannel(animation, name, Kind::kTextureVisible, false, true);
    return MetaResult::eDone;
}

// A look-at fades by its resource's contribution, and takes its defaults from the look-at module.
MetaResult AddLookAtToChore(Procedural_LookAt&, ChoreResource& resource) {
    constexpr int kContributionKind = 2;
    AddTextureChannel(resource.mControlAnimation, Symbol("contribution"), kContributionKind, 0.0f, 1.0f);
    const Handle<PropertySet> module(Procedural_LookAt::kModuleFile);
    if (!resource.mResourceProperties.IsMyParent(module)) resource.mResourceProperties.AddParent(module);
    return MetaResult::eDone;
}

MetaResult AddEyesToChore(ProceduralEyes&, ChoreResource& resource) {
    constexpr int kContributionKind = 2;
    AddTextureChannel(resource.mControlAnimation, Symbol("contribution"), kContributionKind, 0.0f, 1.0f);
    return MetaResult::eDone;
}

MetaResult AddEyesToAgentInst(ProceduralEyes& eyes, ChoreAgentInst& inst) {
    eyes.BindToAgent(inst.GetAgent());
    return AddAnimationToAgentInst(eyes, inst);
}

MetaResult AddLookAtToAgentInst(Procedural_LookAt& lookAt, ChoreAgentInst& inst) {
    ChoreResource* resource = inst.GetCurrentResource();
    lookAt.BindToAgent(inst.GetAgent(), resource ? &resource->mResourceProperties : nullptr);
    return AddAnimationToAgentInst(lookAt, inst);
}

}  // namespace

MetaResult Meta::MetaOperation_AddToChore(ObjectRef, ChoreResource& resource) {
    resource.EnsureControlCurves();
    return MetaResult::eDone;
}

void InstallChoreOperations() {
    ExtendType<Animation>().On(Meta::AddToChoreAgentInst, AddAnimationToAgentInst);
    ExtendType<SoundData>()
        .On(Meta::AddToChore, AddSoundToChore)
        .On(Meta::AddToChoreAgentInst, AddSoundToAgentInst);
    ExtendType<K3Texture>()
        .On(Meta::AddToChore, AddTextureToChore)
        .On(Meta::AddToChoreAgentInst, [](K3Texture&, ChoreAgentInst&) {});
    ExtendType<LanguageResource>()
        .On(Meta::AddToChore, AddLineToChore)
        .On(Meta::AddToChoreAgentInst, AddLineToAgentInst);
    ExtendType<Procedural_LookAt>()
        .On(Meta::AddToChore, AddLookAtToChore)
        .On(Meta::AddToChoreAgentInst, AddLookAtToAgentInst);
    ExtendType<ProceduralEyes>()
        .On(Meta::AddToChore, AddEyesToChore)
        .On(Meta::AddToChoreAgentInst, AddEyesToAgentInst);
    // A scene in a chore animates nothing, so its resource gets no curves.
    ExtendType<Scene>().On(Meta::AddToChore, [](Scene&, ChoreResource&) {});
}

}  // namespace kestrune
