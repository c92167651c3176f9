// The descriptions of the chore types, which are the ".chore" format: the chore's members, then its
// resources, then its agents, each record in its own form and without a block around it. An embedded object
// follows its resource as two type symbols and the object itself. The reader checks every count and type and
// stops at the first record that fails.

#include "chore/acting_command.h"
#include "chore/chore.h"
#include "chore/chore_inst.h"
#include "chore/chore_operations.h"
#include "chore/lip_sync.h"
#include "chore/style_guide_ref.h"
#include "files/directory.h"
#include "language/language_database.h"
#include "meta/containers/map.h"
#include "meta/describe.h"
#include "meta/meta_stream.h"
#include "meta/operations.h"
#include "meta/typed/containers.h"
#include "meta/typed/pointers.h"
#include "resource/obj_cache_mgr.h"
#include "scene/scene.h"

namespace kestrune {
namespace {

constexpr int kAgentResourcePriority = 100000;
// The smallest record that a stream can hold: its first member.
constexpr std::size_t kMinRecordSize = 4;

MetaResult Failed(MetaStream& stream, std::string_view message) {
    stream.Fail(message);
    return MetaResult::eFailed;
}

// A type identifier: a symbol, or in version 0 records the type's name.
const MetaClassDescription* SerializeTypeId(const MetaClassDescription* type, int version,
                                            MetaStream& stream) {
    if (stream.IsWriting()) {
        Symbol symbol = type->GetTypeSymbol();
        Meta::Serialize(symbol, stream);
        return type;
    }
    if (version == 0) {
        String name;
        stream.SerializeString(name);
        return MetaClassDescription::FindBySymbol(Symbol(name));
    }
    Symbol symbol;
    Meta::Serialize(symbol, stream);
    return MetaClassDescription::FindBySymbol(symbol);
}

MetaResult ReadEmbeddedObject(ChoreResource& resource, MetaStream& stream) {
    const MetaClassDescription* objectType = SerializeTypeId(nullptr, resource.mVersion, stream);
    const MetaClassDescription* handleType = SerializeTypeId(nullptr, resource.mVersion, stream);
    if (stream.HasFailed()) return MetaResult::eFailed;
    if (!objectType || !handleType) return Failed(stream, "An embedded chore object has an unknown type.");
    OwnedObject object = objectType->New();
    if (!object) return Failed(stream, "An embedded chore object cannot be made.");
    if (!Succeeded(Meta::Serialize(ObjectRef{object.get(), objectType}, stream)) || stream.HasFailed())
        return MetaResult::eFailed;
    if (!objectType->CastToBase(object.get(), handleType))
        return Failed(stream, "An embedded chore object is not of its handle's type.");
    resource.mhObject = HandleObjectInfo::Create(resource.mResName, std::move(object));
    resource.mhObject.SetNonPurgable(true);
    // An embedded chore gets its record, so that it plays like a named one.
    if (auto* chore = resource.mhObject.As<Chore>()) chore->SetHandleInfo(resource.mhObject.GetRecord());
    return MetaResult::eDone;
}

MetaResult SerializeResource(ChoreResource& resource, MetaStream& stream) {
    ObjectRef embedded;
    if (stream.IsWriting()) {
        resource.mVersion = 1;
        if (resource.mbEmbedded) {
            const ObjectRef object = resource.mhObject.GetObjectRef();
            embedded = object.mpObject ? object.mpType->GetDynamicDescription(object.mpObject) : ObjectRef{};
            // An embedded resource without an object is written as a named one.
            if (!embedded.mpObject) resource.mbEmbedded = false;
        }
    }
    // An animation without a name takes that of its stream; a control animation keeps the name it had.
    const Symbol controlName = resource.mControlAnimation.mName;
    if (!Succeeded(Meta::Serialize.Default(resource, stream)) || stream.HasFailed())
        return MetaResult::eFailed;
    if (stream.IsWriting() ||
        resource.mControlAnimation.mName == Symbol(GetBareFileName(stream.GetFileName())))
        resource.mControlAnimation.mName = controlName;
    if (stream.IsWriting()) {
        if (!resource.mbEmbedded) return MetaResult::eDone;
        SerializeTypeId(embedded.mpType, 1, stream);
        SerializeTypeId(resource.mhObject.GetClassDescription(), 1, stream);
        return ToMetaResult(Succeeded(Meta::Serialize(embedded, stream)) && !stream.HasFailed());
    }
    if (resource.mbEmbedded) {
        if (!Succeeded(ReadEmbeddedObject(resource, stream))) return MetaResult::eFailed;
    } else if (!resource.mbIsAgentResource && !resource.mhObject.IsSet()) {
        const MetaClassDescription* type =
            MetaClassDescription::FindByExtension(resource.mResName.Extension());
        ObjCacheMgr* cache = ObjCacheMgr::Get();
        const HandleBase record =
            type && cache ? cache->FindOrCreateObjectInfo(resource.mResName, type) : HandleBase();
        resource.mhObject = record.IsSet() ? record : HandleBase();
    }
    if (resource.mbIsAgentResource) {
        resource.mhObject.Clear();
        if (resource.mPriority == 1) resource.mPriority = kAgentResourcePriority;
    }
    for (auto& block : resource.mBlocks) block.mbSelected = false;
    return MetaResult::eDone;
}

MetaResult SerializeAgent(ChoreAgent& agent, MetaStream& stream) {
    return ToMetaResult(Succeeded(Meta::Serialize.Default(agent, stream)) && !stream.HasFailed());
}

template <class Record>
bool SerializeRecords(Chore& chore, std::vector<std::shared_ptr<Record>>& records, int count,
                      MetaStream& stream) {
    if (stream.IsWriting()) {
        for (const auto& record : records) {
            if (!Succeeded(Meta::Serialize(*record, stream)) || stream.HasFailed()) return false;
        }
        return true;
    }
    if (!stream.CheckCount(count, kMinRecordSize)) return false;
    records.clear();
    for (int i = 0; i < count; ++i) {
        auto record = std::make_shared<Record>();
        if (!Succeeded(Meta::Serialize(*record, stream)) || stream.HasFailed()) {
            if (!stream.HasFailed()) stream.Fail("A chore record does not read.");
            return false;
        }
        record->SetChore(&chore);
        records.push_back(std::move(record));
    }
    return true;
}

}  // namespace

MetaResult SerializeChore(Chore& chore, MetaStream& stream) {
    if (stream.IsWriting()) {
        if (chore.mChoreSceneFile.empty()) {
            if (const Scene* bottom = Scene::GetBottomScene()) chore.mChoreSceneFile = bottom->mName;
        }
        chore.mNumResources = chore.GetNumResources();
        chore.mNumAgents = chore.GetNumAgents();
    }
    if (!Succeeded(Meta::Serialize.Default(chore, stream)) || stream.HasFailed()) return MetaResult::eFailed;
    if (!SerializeRecords(chore, chore.mResources, chore.mNumResources, stream) ||
        !SerializeRecords(chore, chore.mAgents, chore.mNumAgents, stream)) {
        if (stream.IsReading()) {
            chore.mResources.clear();
            chore.mAgents.clear();
        }
        return MetaResult::eFailed;
    }
    if (stream.IsReading()) {
        // An index that names no resource of the chore is dropped.
        for (const auto& agent : chore.mAgents) {
            agent->mResources.RemoveIf(
                [&](int index) { return index < 0 || index >= chore.GetNumResources(); });
        }
    }
    return MetaResult::eDone;
}

namespace {

MetaResult ChoreObjectState(Chore& chore, Meta::ObjectStateArgs& args) {
    bool ok = Succeeded(Meta::ObjectState.Default(chore, args));
    for (const auto& resource : chore.GetResources()) ok &= Succeeded(Meta::ObjectState(*resource, args));
    for (const auto& agent : chore.GetAgents()) ok &= Succeeded(Meta::ObjectState(*agent, args));
    return ToMetaResult(ok);
}

MetaResult ChoreCollectTyped(Chore& chore, Meta::CollectTypedInfo& info) {
    Meta::CollectTyped.Default(chore, info);
    for (const auto& resource : chore.GetResources()) Meta::CollectTyped(*resource, info);
    for (const auto& agent : chore.GetAgents()) Meta::CollectTyped(*agent, info);
    return MetaResult::eDone;
}

// A chore that is the resource of another plays inside the outer agent instance, under the controller of
// that resource, through the chore agent of the outer agent's name or else the "default" one.
MetaResult AddChoreToAgentInst(Chore& chore, ChoreAgentInst& outer) {
    const Ptr<PlaybackController> controller(outer.GetCurrentController());
    Agent* agent = outer.GetAgent();
    if (!controller || !agent || !outer.GetChoreAgent()) return MetaResult::eDone;
    ChoreInst* nested = controller->AddObject(std::make_unique<ChoreInst>());
    nested->SetChore(Handle<Chore>(chore.GetHandleInfo()));
    nested->SetController(*controller);
    int index = chore.FindAgentIndex(outer.GetChoreAgent()->mAgentName);
    if (index < 0) index = chore.FindAgentIndex("default");
    if (index < 0) return MetaResult::eDone;
    if (!nested->AddAgentInst(chore.ShareAgent(index), *agent)) return MetaResult::eDone;
    if (ChoreAgentInst* inner = nested->FindAgentInst(agent))
        Meta::AddToChoreAgentInst(RefTo(static_cast<Animation&>(*inner)), outer);
    return MetaResult::eDone;
}

}  // namespace

void Describe(TypeBuilder<ChoreResource::Block>& type) {
    type.Member("mStartTime", &ChoreResource::Block::mStartTime)
        .Member("mEndTime", &ChoreResource::Block::mEndTime)
        .Member("mbLoopingBlock", &ChoreResource::Block::mbLoopingBlock)
        .Member("mScale", &ChoreResource::Block::mScale)
        .Member("mbSelected", &ChoreResource::Block::mbSelected, MemberFlag::kNotSerialized);
}

void Describe(TypeBuilder<ChoreResource>& type) {
    type.Member("mpChore", &ChoreResource::mpChore)
        .Member("mVersion", &ChoreResource::mVersion)
        .Member("mResName", &ChoreResource::mResName)
        .Member("mResLength", &ChoreResource::mResLength)
        .Member("mPriority", &ChoreResource::mPriority)
        .Member("mFlags", &ChoreResource::mFlags)
        .Member("mResourceGroup", &ChoreResource::mResourceGroup)
        .Member("mhObject", &ChoreResource::mhObject)
        .Member("mControlAnimation", &ChoreResource::mControlAnimation)
        .Member("mBlocks", &ChoreResource::mBlocks)
        .Member("mbNoPose", &ChoreResource::mbNoPose)
        .Member("mbEmbedded", &ChoreResource::mbEmbedded)
        .Member("mbEnabled", &ChoreResource::mbEnabled)
        .Member("mbIsAgentResource", &ChoreResource::mbIsAgentResource)
        .Member("mbViewGraphs", &ChoreResource::mbViewGraphs)
        .Member("mbViewEmptyGraphs", &ChoreResource::mbViewEmptyGraphs)
        .Member("mbViewProperties", &ChoreResource::mbViewProperties)
        .Member("mbViewResourceGroups", &ChoreResource::mbViewResourceGroups)
        .Member("mResourceProperties", &ChoreResource::mResourceProperties)
        .Member("mResourceGroupInclude", &ChoreResource::mResourceGroupInclude)
        .Member("mAAStatus", &ChoreResource::mAAStatus, MemberFlag::kEnum);
    type.On(Meta::Serialize, SerializeResource);
}

void Describe(TypeBuilder<ActorAgentBinding>& type) {
    type.Member("mActorName", &ActorAgentBinding::mActorName)
        .Member("mAgentName", &ActorAgentBinding::mAgentName);
}

void Describe(TypeBuilder<ChoreAgent::Attachment>& type) {
    using Attachment = ChoreAgent::Attachment;
    type.Member("mbDoAttach", &Attachment::mbDoAttach)
        .Member("mAttachTo", &Attachment::mAttachTo, MemberFlag::kAgentName)
        .Member("mAttachToNode", &Attachment::mAttachToNode)
        .Member("mAttachPos", &Attachment::mAttachPos)
        .Member("mAttachQuat", &Attachment::mAttachQuat)
        .Member("mbAttachPreserveWorldPos", &Attachment::mbAttachPreserveWorldPos)
        .Member("mbLeaveAttachedWhenComplete", &Attachment::mbLeaveAttachedWhenComplete);
}

void Describe(TypeBuilder<ChoreAgent>& type) {
    type.Member("mpChore", &ChoreAgent::mpChore)
        .Member("mAgentName", &ChoreAgent::mAgentName)
        .Member("mFlags", &ChoreAgent::mFlags)
        .Member("mResources", &ChoreAgent::mResources)
        .Member("mAttachment", &ChoreAgent::mAttachment)
        .Member("mAABinding", &ChoreAgent::mAABinding);
    type.On(Meta::Serialize, SerializeAgent).On(Meta::LoadDependantResources, [](ChoreAgent& agent) {
        agent.LoadDependantResources();
    });
}

void Describe(TypeBuilder<Chore>& type) {
    type.Resource("chore", "Chore File")
        .Member("mName", &Chore::mName)
        .Member("mbResetNavCamsOnExit", &Chore::mbResetNavCamsOnExit)
        .Member("mLength", &Chore::mLength)
        .Member("mNumResources", &Chore::mNumResources)
        .Member("mNumAgents", &Chore::mNumAgents)
        .Member("mEditorProps", &Chore::mEditorProps)
        .Member("mbChoreBackgroundFade", &Chore::mbChoreBackgroundFade)
        .Member("mbChoreBackgroundLoop", &Chore::mbChoreBackgroundLoop)
        .Member("mChoreSceneFile", &Chore::mChoreSceneFile)
        .Member("mbEndPause", &Chore::mbEndPause)
        .Member("mRenderDelay", &Chore::mRenderDelay);
    type.On(Meta::OpenEditor, Meta::DoNothing)
        .On(Meta::GetLength, [](Chore& chore, float& length) { length = chore.mLength; })
        .On(Meta::AddToChoreAgentInst, AddChoreToAgentInst)
        .On(Meta::LoadDependantResources, [](Chore& chore) { chore.LoadDependantResources(); })
        .On(Meta::SetObjectName, [](Chore& chore, const String& name) { chore.mName = name; })
        .On(Meta::ObjectState, ChoreObjectState)
        .On(Meta::PrepareToArchive,
            [](Chore& chore) {
                chore.SynchronizeLanguageResources();
                chore.mEditorProps.Clear();
            })
        .On(Meta::Serialize, SerializeChore)
        .On(Meta::AddToCache, [](Chore& chore, HandleObjectInfo& record) { chore.SetHandleInfo(&record); })
        .On(Meta::CollectTyped, ChoreCollectTyped);
}

void Describe(TypeBuilder<Chore::EnumExtentsMode>& type) {
    DescribeEnum(type, {{"eLangRes", Chore::eLangRes}, {"eSpillout", Chore::eSpillout}});
}

void Describe(TypeBuilder<ChoreInst>&) {}

// An instance is its animation alone, which keeps its name wherever it is stored.
void Describe(TypeBuilder<ChoreAgentInst>& type) {
    type.Base<Animation>();
    type.On(Meta::Serialize, [](ChoreAgentInst& inst, MetaStream& stream) {
        const Symbol name = inst.mName;
        const bool ok = Succeeded(Meta::Serialize.Default(inst, stream));
        inst.mName = name;
        return ok && !stream.HasFailed();
    });
}

void RegisterChoreTypes() {
    RegisterTypes<Chore, ChoreResource, ChoreResource::Block, ChoreAgent, ChoreAgent::Attachment,
                  ActorAgentBinding, ChoreInst, ChoreAgentInst, DCArray<ChoreResource::Block>,
                  Map<String, String>, Map<String, float>, DCArray<int>, StyleGuideRef,
                  Map<String, StyleGuideRef>, DCArray<StyleGuideRef>, Ptr<ChoreResource>, Ptr<ChoreAgent>,
                  Chore::LookAtRecord, Chore::ActingCommandSequence::Context>();
    RegisterTypes<Chore::EnumExtentsMode, Chore::ActingCommandSequence, DCArray<Chore::LookAtRecord>,
                  DFA<String>::State, LipSync, Ptr<LipSync::TableEntry>, Ptr<LipSync::PhonemeEntry>>();
    InstallChoreOperations();
    InstallNavCamChoreHooks();
    LipSync::InstallModule();
    LanguageResource::SetSilentLengthReader(SilentLineLength);
}

}  // namespace kestrune
