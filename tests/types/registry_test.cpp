// Checks that hold for every type of the engine. A new stored type adds its rows to the tables here.

#include "acting/style_guide.h"
#include "anim/animated_value_types.h"
#include "anim/animation.h"
#include "app/game_engine.h"
#include "audio/sound_data.h"
#include "chore/chore.h"
#include "dialog/dialog_manager.h"
#include "dlg/dlg_system.h"
#include "input/input_mapper.h"
#include "language/language_database.h"
#include "logic/note.h"
#include "logic/rule.h"
#include "render/assets/mesh.h"
#include "render/dim_selection.h"
#include "render/mesh_render_object.h"
#include "render/render_property_types.h"
#include "save/save_game.h"
#include "scene/scene.h"
#include "support/resource_fixture.h"
#include "support/stream_files.h"
#include "walk/walk_boxes.h"

namespace kestrune {
namespace {

// A version CRC pins the name, order and flags of every member. One slip makes every stored file of the type,
// and of each type that holds it, unreadable. These are the versions that the project's stored files are
// known to carry; the members of every other type stand in the table further down.
constexpr std::pair<std::string_view, std::uint32_t> kVersionCrcs[] = {
    // Core
    {"int", 0x2144DF1C},
    {"String", 0xFFFFFFFF},
    {"Flags", 0x1D4ADBA7},
    {"Symbol", 0xCBD8C762},
    {"Vector3", 0xB1586DAB},
    {"Quaternion", 0x987CAA1F},
    {"Transform", 0x4538B540},
    {"BoundingBox", 0xC81466FD},
    // Properties
    {"PropertySet", 0x4A2AC9D7},
    // Animation
    {"KeyframedValue<float>", 0x07078C68},
    {"Skeleton::Entry", 0x3732DD8D},
    {"AnimOrChore", 0xE1BC3AF9},
    {"KeyframedValue<Vector3>", 0x5492E5BB},
    // Scenes
    {"Scene::AgentInfo", 0x42CF3B53},
    // Blocked, and its one member is never stored.
    {"SkeletonInstance::SklNodeData", 0xFFFFFFFF},
    // Render assets
    {"D3DMesh", 0xEC99F26C},
    {"D3DMesh::TriangleSet", 0x00B521DD},
    // Language and sound
    {"LanguageDB", 0xCF9CF2F6},
    {"LanguageResource", 0xA262115C},
    {"VoiceData", 0x9EDAA6B3},
    {"AudioData", 0x4B1F0026},
    // Chores
    {"Chore", 0x8B3473D5},
    // Input and logic
    {"Rules", 0x1CE0A073},
    // Walking
    {"WalkBoxes", 0x3B10339E},
    // Save games
    {"SaveGame", 0xE50443B0},
    {"SaveGame::AgentInfo", 0x0B52D66F},
};

// What every type shares whose name begins so.
constexpr std::pair<std::string_view, std::uint32_t> kFamilyCrcs[] = {
    {"DCArray<", 0x382C370D},
    {"Map<", 0x2A4DC562},
    {"Set<", 0x2A4DC562},
};
constexpr std::uint32_t kEnumCrc = 0x2F18D0DE;

constexpr std::pair<std::string_view, UInt64> kTypeSymbols[] = {
    {"int", 0x99D7C52EA7F0F97D},
    {"class String", 0xCD9C6E605F5AF4B4},
    {"unsigned long", 0xFC96DFDEDE31FB4A},
    {"class Set<class String,struct std::less<class String> >", 0x2FD428E74998C3F7},
    {"class PropertySet", 0xCD75DC4F6B9F15D2},
    {"class DCArray<class Handle<class Chore> >", 0x13058734F0A0B42F},
    {"class KeyframedValue<class Handle<class Chore> >", 0x026495DD43D2BE66},
    {"class KeyframedValue<class Quaternion>", 0x1019453EB19C1ABD},
    {"class KeyframedValue<float>", 0x6B070125830EF084},
    {"class KeyframedValue<class Vector3>", 0xF6F394AF6E4003AD},
};

class Registry : public ResourceFixture {
protected:
    Registry() {
        Meta::ShutdownRegistry();
        RegisterAll();
    }

    // As start-up does, so that no layer is left out.
    static void RegisterAll() { GameEngine::RegisterAllTypes(); }

    static std::uint32_t CrcOf(const MetaClassDescription* type) {
        return type->GetSerializedVersionInfo().mVersionCrc;
    }
};

TEST_F(Registry, VersionCrcsAndSymbols) {
    for (const auto& [name, crc] : kVersionCrcs) {
        const MetaClassDescription* type = MetaClassDescription::FindBySymbol(name);
        ASSERT_TRUE(type) << name;
        EXPECT_EQ(CrcOf(type), crc) << name;
    }
    for (const auto& [name, symbol] : kTypeSymbols) {
        const MetaClassDescription* type = MetaClassDescription::FindBySymbol(name);
        ASSERT_TRUE(type) << name;
        EXPECT_EQ(type->GetTypeSymbol().mCrc64, symbol) << name;
    }
    for (const MetaClassDescription* type : MetaClassDescription::GetAll()) {
        SCOPED_TRACE(type->GetFullName());
        for (const auto& [prefix, crc] : kFamilyCrcs)
            EXPECT_TRUE(!type->GetTypeName().StartsWith(prefix) || CrcOf(type) == crc);
        EXPECT_TRUE(!type->GetFlags().Has(ClassFlag::kEnum) || CrcOf(type) == kEnumCrc);
    }
}

// Types whose version the table above does not pin still store their members in a fixed order: their names,
// and the flags of those that have any. Objects of the render layer that live only with their agents have
// descriptions that make none.
TEST_F(Registry, TypesOfAnUnpinnedVersionListTheirMembersInOrder) {
    const std::pair<std::string_view, std::vector<std::string_view>> kMembers[] = {
        // Streams and version records
        {"MetaStream::MetaVersionInfo", {"mTypeSymbolCrc", "mVersionCrc"}},
        {"SerializedVersionInfo", {}},
        {"SerializedVersionInfo::MemberDesc",
         {"mName", "mTypeSymbolCrc", "mbBlocked", "mSize", "mVersionCrc"}},
        // Animation
        {"AnimationValueInterfaceBase", {"mName", "mFlags"}},
        {"AnimatedValueInterface<float>", {"Baseclass_AnimationValueInterfaceBase 0x10"}},
        {"KeyframedValue<float>::Sample",
         {"mTime", "mbInterpolateToNextKey", "mTangentMode 0x40", "mValue", "mRecipTimeToNextSample 0x21",
          "mbSelected 0x21"}},
        {"AnimationMixer<float,0>", {"Baseclass_AnimatedValueInterface<MixedType> 0x10", "mMixedValues"}},
        {"PlaybackController",
         {"mName", "mRefCount", "mLength", "mTime", "mTimeScale", "mContribution", "mFlags", "mLoops",
          "mGroup", "mPriority"}},
        {"Animation", {"mVersion", "mFlags", "mName", "mLength", "mValues 0x1"}},
        {"Skeleton", {"mEntries"}},
        {"PhonemeKey", {"mPhoneme", "mTransitionTime"}},
        {"PhonemeTable", {"mName 0x20", "mAnimations"}},
        {"LipSync", {"mAgent", "mCurrentTable", "mCurrentPhoneme", "mTransitionTime"}},
        // Scenes
        {"AnimationManager", {"mpAgent", "mNumAnimations", "mpControllers"}},
        {"Mover", {"mpAgent"}},
        {"SkeletonInstance", {"mpAgent", "mhSkeleton", "mNodes"}},
        // Walking
        {"PathTo", {"mDistanceTraveled", "mMaxPathLength", "mRadius", "mUseDir"}},
        {"PathMover",
         {"mpAgent", "mpController", "mbRun", "mScale", "mSpeed", "mDistanceAlongPath",
          "mMaxDistanceToTravel"}},
        {"WalkAnimator",
         {"mpAgent", "mpIdleController", "mpFaceIdleController", "mpEyeController", "mpTalkController",
          "mpForwardController", "mPrevPos", "mPrevQuat", "mIdleScaleRange"}},
        {"FootSteps", {"mpAgent"}},
        {"FootSteps::FootStepMonitor", {}},
        {"Trigger", {"mEnteredCallback", "mExitedCallback", "mTargetName", "mbEnabled"}},
        // Render assets
        {"K3Texture",
         {"mName",
          "mImportName",
          "mbHasTextureData",
          "mbIsMipMapped",
          "mbIsWrapU",
          "mbIsWrapV",
          "mbIsFiltered",
          "mbEmbedMipMaps",
          "mNumMipLevels",
          "mD3DFormat 0x40",
          "mWidth",
          "mHeight",
          "mWiiForceWidth",
          "mWiiForceHeight",
          "mbWiiForceUncompressed",
          "mType",
          "mTextureDataFormats",
          "mTplTexutreDataSize",
          "mJPEGTextureDataSize",
          "mAlphaMode 0x40",
          "mWiiTextureFormat 0x40",
          "mbAlphaHDR",
          "mbEncrypted",
          "mDetailMapBrightness",
          "mNormalMapFmt"}},
        {"K3VertexBuffer",
         {"mbLocked", "mNumVerts", "mVertSize", "mType", "mbStoreCompressed", "mbStoreUVCompressed"}},
        {"K3IndexBuffer", {"mbLocked", "mFormat", "mNumIndicies", "mIndexByteSize"}},
        {"TextAlignmentType", {"mAlignmentType"}},
        // Render objects of agents
        {"RenderObject_Mesh",
         {"Baseclass_RenderObjectInterface 0x10",
          "mbDraw",
          "mbCameraFacing",
          "mCamFacingType",
          "mbZTest",
          "mbZWrite",
          "mZFunc",
          "mbColorWrite",
          "mbCulling",
          "mbShowNormals",
          "mbShowTangents",
          "mbShowBounds",
          "mObjectScale",
          "mAxisScale",
          "mhD3DMesh",
          "mSharedSkeletonAgentName",
          "mbShareSkeleton",
          "mRenderMeshID",
          "mTextureInstances",
          "mbPreparedToDraw"}},
        {"RenderObject_Mesh::TextureInstance",
         {"mLightingGroup", "bHide", "bDebugLighting", "mShaderScale", "mXlateU", "mXlateV", "mScaleU",
          "mScaleV", "mRotate"}},
        {"RenderObject_Mesh::TriangleSetInstance", {}},
        {"LightInstance",
         {"mpAgent", "mColor", "mIntensity", "mMaxDistance", "mDimmer", "mLightType", "mGroups",
          "mbDynamicOnLightMap"}},
        {"AfterEffect", {"mSelectable"}},
        {"RenderObject_Text",
         {"mFlags", "mpAgent", "mhFont", "mbDraw", "mText", "mScale", "mScaleNonProportional", "mColor",
          "mShadowColor", "mbWorldSpaceZ"}},
        // Chores
        {"ChoreResource",
         {"mpChore",
          "mVersion",
          "mResName",
          "mResLength",
          "mPriority",
          "mFlags",
          "mResourceGroup",
          "mhObject",
          "mControlAnimation",
          "mBlocks",
          "mbNoPose",
          "mbEmbedded",
          "mbEnabled",
          "mbIsAgentResource",
          "mbViewGraphs",
          "mbViewEmptyGraphs",
          "mbViewProperties",
          "mbViewResourceGroups",
          "mResourceProperties",
          "mResourceGroupInclude",
          "mAAStatus 0x40"}},
        {"ChoreResource::Block", {"mStartTime", "mEndTime", "mbLoopingBlock", "mScale", "mbSelected 0x1"}},
        {"ChoreAgent", {"mpChore", "mAgentName", "mFlags", "mResources", "mAttachment", "mAABinding"}},
        {"ChoreAgent::Attachment",
         {"mbDoAttach", "mAttachTo 0x1000", "mAttachToNode", "mAttachPos", "mAttachQuat",
          "mbAttachPreserveWorldPos", "mbLeaveAttachedWhenComplete"}},
        {"ActorAgentBinding", {"mActorName", "mAgentName"}},
        {"Chore::LookAtRecord", {}},
        {"Chore::ActingCommandSequence::Context", {}},
        {"Chore::EnumExtentsMode", {"mVal 0x40", "Baseclass_EnumBase 0x10"}},
        {"ChoreAgentInst", {"Baseclass_Animation 0x10"}},
        {"StyleGuideRef",
         {"mhStyleGuide", "mPaletteClassUID", "mPaletteClassGroupUID", "mOverridden 0x20",
          "mPaletteClassIndex 0x20", "mPalettesUsed 0x20"}},
        // Acting
        {"ResourceGroups", {"mGroups"}},
        {"ActingResource", {"Baseclass_ActingOverridablePropOwner 0x10", "mResource"}},
        {"ActingPalette",
         {"Baseclass_ActingOverridablePropOwner 0x10", "Baseclass_UID::Owner 0x10", "mName", "mActiveDuring",
          "mTimeBetweenActions", "mFirstActionDelayRange", "mSpilloutBufPreRange", "mSpilloutBufPostRange",
          "mResourcePtrs 0x1", "mGroupMembershipUID", "mFlags", "mFirstActionEndRel"}},
        {"ActingPalette::EnumActiveDuring", {"mVal 0x40", "Baseclass_EnumBase 0x10"}},
        {"ActingPalette::EnumEndRelativeTo", {"mVal 0x40", "Baseclass_EnumBase 0x10"}},
        {"ActingPaletteGroup",
         {"Baseclass_UID::Owner 0x10", "mName", "mIdle", "mTalkingIdle", "mWeight", "mTransitionIn",
          "mTransitionOut", "mIdleTransitionTimeOverride"}},
        {"ActingPaletteClass",
         {"Baseclass_UID::Generator 0x10", "Baseclass_UID::Owner 0x10",
          "Baseclass_ActingOverridablePropOwner 0x10", "mName", "mPalettePtrs 0x1", "mPaletteGroupPtrs 0x1",
          "mAlternateNames", "mDefaultPaletteGroupID", "mFlags"}},
        {"StyleGuide",
         {"Baseclass_UID::Generator 0x10", "Baseclass_ActingOverridablePropOwner 0x10", "mDefPaletteClassID",
          "mbGeneratesLookAts", "mPaletteClassPtrs 0x1", "mFlags", "mPaletteClasses 0x20",
          "mDefPaletteClassIndex 0x20"}},
        {"ActorAgentMapper", {"mActorAgentMap", "mActionActors"}},
        {"StyleGuideMapper", {"mStyleGuideMap"}},
        {"Procedural_LookAt",
         {"Baseclass_Animation 0x10", "mHostNode", "mTargetAgent", "mTargetNode", "mTargetOffset",
          "mbUsePrivateNode"}},
        {"Procedural_LookAt::Constraint",
         {"mMaxLeftRight", "mMinLeftRight", "mMaxUp", "mMinUp", "mLeftRightFixedOffsset",
          "mUpDownFixedOffsset"}},
        {"Procedural_LookAt_Value", {"Baseclass_AnimatedValueInterface<Quaternion> 0x10"}},
        {"ProceduralEyes", {"Baseclass_Animation 0x10"}},
        {"Procedural_Eyes_Value", {"Baseclass_AnimatedValueInterface<Quaternion> 0x10"}},
        // Input and logic
        {"InputMapper", {"mName", "mMappedEvents"}},
        {"PlatformInputMapper::EventMapping", {"mPlatformInputCode", "mInputCode"}},
        {"Rule", {"mName", "mFlags", "mConditions", "mActions", "mElse", "mAgentCategory"}},
        {"Rules", {"mFlags", "mhLogicProps", "mRuleMap 0x1"}},
        // Language
        {"LanguageResource",
         {"mId", "mPrefix", "mText", "mhAnimation", "mhVoiceData", "mShared", "mAllowSharing", "mbNoAnim",
          "mpLipsyncAnimation", "mFlags 0x40000"}},
        {"LogicGroup", {"mOperator", "mItems", "mLogicGroups", "mGroupOperator", "mType", "mName"}},
        // Dialog resources
        {"DialogResource",
         {"miNextDialogID", "miNextBranchID", "miNextItemID", "miNextExchangeID", "miNextLineID",
          "miNextTextID", "miNextChoreID", "mDialogs", "mSoloItems", "mTexts", "mProjectID", "mResourcePath",
          "mResDialogs 0x1", "mResBranches 0x1", "mResItems 0x1", "mResExchanges 0x1", "mResLines 0x1",
          "mResTexts 0x1"}},
        {"DialogBase", {"mUID", "mName", "mFlags", "mRule"}},
        {"DialogDialog", {"Baseclass_DialogBase 0x10", "mBranches", "mStartBranch"}},
        {"DialogBranch", {"Baseclass_DialogBase 0x10", "mItems"}},
        {"DialogItem",
         {"Baseclass_DialogBase 0x10", "mDisplayText", "mUserData", "mhTexture", "mbCutscene",
          "mPlaybackMode", "mExchanges", "mNotes", "mFollowing 0x40", "mNextBranch"}},
        {"DialogExchange", {"Baseclass_DialogBase 0x10", "mhChore", "mLines", "mNotes"}},
        {"DialogLine", {"Baseclass_DialogBase 0x10", "mLangResProxy"}},
        {"DialogText", {"Baseclass_DialogBase 0x10", "mLangResProxy"}},
        {"LanguageResourceProxy", {"mLangID"}},
        {"DialogInstance::InstanceID", {"mID"}},
        // Node dialogs
        {"DlgObjID", {"mID"}},
        {"DlgObjIDOwner", {"mDlgObjID 0x20"}},
        {"DlgNodeLink", {"Baseclass_DlgObjIDOwner 0x10", "mRequiredCCType"}},
        {"DlgChainHead", {"Baseclass_DlgObjIDOwner 0x10", "mLink"}},
        {"DlgChild", {"Baseclass_DlgChainHead 0x30", "mName"}},
        {"DlgChoice",
         {"Baseclass_DlgChild 0x10", "mPropsPres", "Baseclass_DlgConditionSet 0x10", "mFlags 0x20"}},
        {"DlgChooserOption", {"Baseclass_DlgChild 0x10", "Baseclass_DlgConditionSet 0x10"}},
        {"DlgNode",
         {"Baseclass_DlgObjIDOwner 0x30", "mPrev 0x20", "mNext 0x20", "mName", "mFlags 0x20",
          "mChainContextTypeID 0x20"}},
        {"DlgNodeChoices",
         {"Baseclass_DlgNode 0x10", "mChoices 0x20", "mPreChoice 0x20", "mPostChoice 0x20"}},
        {"DlgNodeChore", {"Baseclass_DlgNode 0x10", "mChore", "mPriority", "mLooping"}},
        {"DlgNodeExchange", {"Baseclass_DlgNode 0x10", "mhChore", "mEntries 0x20"}},
        {"DlgNodeExchange::Entry", {"mID", "mType 0x40"}},
        {"DlgNodeJump", {"Baseclass_DlgNode 0x10", "mJumpToLink 0x20", "mJumpToName"}},
        {"DlgNodeSequencer",
         {"Baseclass_DlgNode 0x10", "mElements 0x20", "mPlaybackMode 0x40", "mLifetimeMode 0x40",
          "mElemUseCriteria 0x20"}},
        {"DlgNodeSequencer::Element",
         {"Baseclass_DlgChild 0x10", "mRepeat 0x40", "mPlayPosition 0x40", "mbDieOff"}},
        {"DlgNodeWait", {"Baseclass_DlgNode 0x10", "Baseclass_DlgConditionSet 0x10"}},
        {"DlgConditionTime", {"Baseclass_DlgCondition 0x10", "mSeconds"}},
        {"DlgNodeCriteria",
         {"mTestType", "mFlagsThreshold", "mCriteriaThreshold", "mDefaultResult", "mClassFlags",
          "mClassIDs"}},
        {"DlgFolder", {"Baseclass_DlgObjIDOwner 0x10", "mName", "mNodeChains 0x20"}},
        {"Dlg", {"Baseclass_DlgObjIDOwner 0x10", "mName", "mVersion", "mDefFolderID", "mLangDB"}},
        {"DlgLine", {"Baseclass_UID::Owner 0x10", "mLangResProxy"}},
        {"DlgLineCollection", {"Baseclass_UID::Generator 0x10", "mLines"}},
    };
    for (const auto& [name, members] : kMembers) {
        const MetaClassDescription* type = MetaClassDescription::FindBySymbol(name);
        ASSERT_TRUE(type) << name;
        std::vector<String> listed;
        for (const MetaMemberDescription& member : type->GetMembers()) {
            const std::uint32_t flags = member.mFlags.Get();
            listed.push_back(flags ? String(fmt::format("{} {:#x}", member.mName, flags)) : member.mName);
        }
        EXPECT_EQ(listed, std::vector<String>(members.begin(), members.end())) << name;
    }
    EXPECT_FALSE(FindType<RenderObject_Mesh>()->New());
    EXPECT_FALSE(FindType<LightInstance>()->New());
    EXPECT_TRUE(FindType<AfterEffect>()->New());
}

// Beside their members, registrations install operations, and some make no objects of their own.
TEST_F(Registry, RegistrationsInstallTheirOperationsAndRefuseWhatTheyMakeNone) {
    const std::pair<std::string_view, std::vector<int>> kOperations[] = {
        {"Procedural_LookAt", {2, 3, 11, 20}},
        {"ProceduralEyes", {2, 3, 11, 20}},
        {"Scene", {0, 2, 11, 20, 22, 24}},
        {"InputMapper", {0, 20, 22}},
    };
    for (const auto& [name, ids] : kOperations) {
        const MetaClassDescription* type = MetaClassDescription::FindBySymbol(name);
        ASSERT_TRUE(type) << name;
        for (const int id : ids) EXPECT_TRUE(type->GetOperation(id).mpThunk) << name << " " << id;
    }
    for (const std::string_view name :
         {"LanguageResource", "DialogBase", "DialogInstance::InstanceID", "RenderObject_Text"}) {
        const MetaClassDescription* type = MetaClassDescription::FindBySymbol(name);
        ASSERT_TRUE(type) << name;
        EXPECT_FALSE(type->New()) << name;
    }
    const MetaClassDescription* sound = MetaClassDescription::FindBySymbol("Sound");
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->GetExtension(), "*");
    EXPECT_EQ(sound->GetResourceTypeText(), "Sound File");
}

// The animation layer adds the two that make tracks and mixers.
TEST_F(Registry, HandlesAndLocksInstallTheirOperations) {
    const std::map<String, std::vector<int>> kInstalled = {
        {"Handle", {4, 6, 9, 10, 13, 15, 20, 23, 24}},
        {"HandleLock", {4, 6, 9, 10, 15, 20, 23}},
    };
    std::map<String, int> counts;
    for (const MetaClassDescription* type : MetaClassDescription::GetAll()) {
        const String family = type->GetTypeName().substr(0, type->GetTypeName().find('<'));
        if (!kInstalled.contains(family)) continue;
        ++counts[family];
        std::vector<int> ids;
        for (int id = 0; id < MetaClassDescription::kOperationCount; ++id) {
            if (type->GetOperation(id).mpThunk && id != 7 && id != 8) ids.push_back(id);
        }
        EXPECT_EQ(ids, kInstalled.at(family)) << type->GetFullName();
        EXPECT_EQ(type->GetFlags().Has(ClassFlag::kHandle), family == "Handle");
    }
    EXPECT_EQ(counts, (std::map<String, int>{{"Handle", 25}, {"HandleLock", 4}}));
}

TEST_F(Registry, ARestartGivesTheSameTypes) {
    const auto describeAll = [] {
        std::vector<String> lines;
        for (const MetaClassDescription* type : MetaClassDescription::GetAll()) {
            lines.push_back(fmt::format("{} {} {} {}", type->GetFullName(), CrcOf(type),
                                        type->GetMembers().size(), Meta::Serialize.IsInstalledOn(*type)));
        }
        return lines;
    };
    const std::vector<String> first = describeAll();
    Meta::ShutdownRegistry();
    EXPECT_TRUE(describeAll().empty());
    RegisterAll();
    EXPECT_EQ(describeAll(), first);
}

// A file can name any type as that of a property, so each must stand being made, copied and stored.
TEST_F(Registry, EveryCreatableTypeSurvivesItsLifeCycleAndARoundTrip) {
    for (const MetaClassDescription* type : MetaClassDescription::GetAll()) {
        SCOPED_TRACE(type->GetFullName());
        const OwnedObject object = type->New(), readBack = type->New();
        if (!object) continue;

        std::vector<std::max_align_t> memory(type->GetSize() / sizeof(std::max_align_t) + 1);
        ASSERT_TRUE(type->CopyConstruct(memory.data(), object.get()));
        type->Destroy(memory.data());

        // Writing a note takes an id of its generator, which the next write shows.
        if (type == FindType<Note>()) continue;
        const Bytes body = WriteBody({object.get(), type});
        EXPECT_TRUE(ReadStreamFile({readBack.get(), type}, WriteStreamFile({object.get(), type})));
        // A triangle set stores empty shader names as they are and fills them in after; an animation, a
        // procedural one too, takes the name of its file when it has none.
        const bool settlesWhenRead =
            type == FindType<D3DMesh::TriangleSet>() || type->IsDerivedFrom(FindType<Animation>());
        if (type->GetExtension().empty() && !settlesWhenRead) {
            EXPECT_EQ(WriteBody({readBack.get(), type}), body);
        } else {
            // A resource may take the name of the file that it is read from, which the next write keeps.
            const OwnedObject again = type->New();
            EXPECT_TRUE(ReadStreamFile({again.get(), type}, WriteStreamFile({readBack.get(), type})));
            EXPECT_EQ(WriteBody({again.get(), type}), WriteBody({readBack.get(), type}));
        }

        // A reader of an old layout skips an unblocked member by its registered size.
        const bool skippedBySize = type->GetFlags().Has(ClassFlag::kUnblocked) && type != FindType<Symbol>();
        EXPECT_TRUE(!skippedBySize || type->GetSize() == std::ssize(body));
    }
}

}  // namespace
}  // namespace kestrune
