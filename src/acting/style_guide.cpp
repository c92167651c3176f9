#include "acting/style_guide.h"

#include "acting/actor_agent_mapper.h"
#include "acting/procedural_eyes.h"
#include "acting/procedural_look_at.h"
#include "acting/style.h"
#include "acting/style_guide_mapper.h"
#include "scene/agent.h"
#include "scene/agent_modules.h"
#include "scene/animation_manager.h"
#include "scene/node.h"

#include "core/console.h"
#include "engine/engine_state.h"
#include "files/file_system.h"
#include "meta/describe.h"

namespace kestrune {
namespace {

constexpr Symbol kFadeTimeDefault{"Auto-acted Animation Fade Time Default"};
constexpr Symbol kPreDelayDefault{"Auto-acted Animation Pre-delay Default"};
constexpr Symbol kPostDelayDefault{"Auto-acted Animation Post-delay Default"};
constexpr Symbol kPriorityDefault{"Auto-acted Animation Priority Default"};
constexpr Symbol kScaleRangeDefault{"Auto-acted Animation Scale Range Default"};
constexpr Symbol kContributionRangeDefault{"Auto-acted Contribution Scale Range Default"};

}  // namespace

void Describe(TypeBuilder<StyleGuide>& type) {
    type.Resource("style", "Style Guide File")
        .Base<UID::Generator>("Baseclass_UID::Generator")
        .Base<ActingOverridablePropOwner>()
        .Member("mDefPaletteClassID", &StyleGuide::mDefPaletteClassID)
        .Member("mbGeneratesLookAts", &StyleGuide::mbGeneratesLookAts)
        .MemberWithoutStorage<DCArray<Ptr<ActingPaletteClass>>>("mPaletteClassPtrs",
                                                                MemberFlag::kNotSerialized)
        .Member("mFlags", &StyleGuide::mFlags)
        .Member("mPaletteClasses", &StyleGuide::mPaletteClasses, MemberFlag::kEditorHidden)
        .Member("mDefPaletteClassIndex", &StyleGuide::mDefPaletteClassIndex, MemberFlag::kEditorHidden);
    type.On(Meta::Serialize, &StyleGuide::Serialize)
        .On(Meta::LoadDependantResources, &StyleGuide::LoadDependantResources);
}

void RegisterActingTypes() {
    RegisterTypes<TRange<float>, ResourceGroups, ActingResource, ActingPalette, ActingPaletteGroup,
                  ActingPaletteClass, StyleGuide, DCArray<Ptr<ActingResource>>, DCArray<Ptr<ActingPalette>>,
                  DCArray<Ptr<ActingPaletteGroup>>, DCArray<Ptr<ActingPaletteClass>>, Style, ActorAgentMapper,
                  StyleGuideMapper, Procedural_LookAt, Procedural_LookAt_Value,
                  DCArray<Procedural_LookAt::Constraint>, ProceduralEyes, Procedural_Eyes_Value,
                  DCArray<Ptr<ActingPaletteClass::PaletteClassStatus>>>();
    AgentModules::SetSetup(AgentModules::kStyle, Style::SetupAgent);
    AgentModules::SetDefaults(AgentModules::kStyle, Style::FillDefaults);
    AnimationManager::SetStyleHooks({
        .mpAdd =
            [](Node& node, PlaybackController& controller, const AnimationValueInterfaceBase& value) {
                Style* style = node.GetObject<Style>();
                return !style || style->AddAnimatedValue(controller, value);
            },
        .mpRemove =
            [](Node& node, PlaybackController& controller) {
                if (Style* style = node.GetObject<Style>()) style->RemoveAnimatedValue(controller);
            },
    });
}

StyleGuide::StyleGuide() {
    CreateOverridableKeys();
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    if (!preferences) return;
    SetFadeTime(preferences->Get<float>(kFadeTimeDefault, 0.25f));
    SetPreDelay(preferences->Get<float>(kPreDelayDefault, 0.0f));
    SetPostDelay(preferences->Get<float>(kPostDelayDefault, 0.0f));
    SetPriority(preferences->Get<int>(kPriorityDefault, 30));
    *GetScaleRange() = preferences->Get<TRange<float>>(kScaleRangeDefault, {1.0f, 1.0f});
    *GetContributionRange() = preferences->Get<TRange<float>>(kContributionRangeDefault, {1.0f, 1.0f});
}

StyleGuide::~StyleGuide() = default;

ActingPaletteClass* StyleGuide::FindPaletteClassByID(int id) const {
    for (const std::unique_ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs) {
        if (paletteClass->miUniqueID == id) return paletteClass.get();
    }
    return nullptr;
}

ActingPaletteClass* StyleGuide::FindPaletteClassByName(const String& name) const {
    for (const std::unique_ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs) {
        if (paletteClass->mName.IsEqualNoCase(name)) return paletteClass.get();
    }
    for (const std::unique_ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs) {
        for (const String& alternate : paletteClass->mAlternateNames) {
            if (alternate.IsEqualNoCase(name)) return paletteClass.get();
        }
    }
    return nullptr;
}

ActingPaletteClass& StyleGuide::AddPaletteClass(bool makeDefaultIfFirst) {
    auto paletteClass = std::make_unique<ActingPaletteClass>();
    paletteClass->miUniqueID = GetNextID();
    paletteClass->AddOverridableParent(GetOverridableHandle());
    mPaletteClassPtrs.push_back(std::move(paletteClass));
    if (makeDefaultIfFirst && mPaletteClassPtrs.size() == 1)
        mDefPaletteClassID = mPaletteClassPtrs[0]->miUniqueID;
    return *mPaletteClassPtrs.back();
}

bool StyleGuide::SetDefaultPaletteClass(int id) {
    if (!FindPaletteClassByID(id)) return false;
    mDefPaletteClassID = id;
    return true;
}

void StyleGuide::RemovePaletteClass(int id) {
    String removedName;
    bool removed = false;
    std::erase_if(mPaletteClassPtrs, [&](const std::unique_ptr<ActingPaletteClass>& paletteClass) {
        if (paletteClass->miUniqueID != id) return false;
        removedName = paletteClass->mName;
        removed = true;
        return true;
    });
    if (!removed || id != mDefPaletteClassID) return;
    Log("Warning, removing default palette class \"{}\" in style guide.", removedName);
    if (mPaletteClassPtrs.empty()) {
        Log("  No palette classes remain, no default specified for this style guide\n");
        mDefPaletteClassID = UID::InvalidID;
    } else {
        Log("  Setting new default palette class to \"{}\"\n", mPaletteClassPtrs[0]->mName);
        mDefPaletteClassID = mPaletteClassPtrs[0]->miUniqueID;
    }
}

ActingPaletteClass& StyleGuide::GetUserPaletteClass() {
    if (ActingPaletteClass* found = FindPaletteClassByName(String(kUserPaletteClassName))) return *found;
    ActingPaletteClass& added = AddPaletteClass(false);
    added.mName = String(kUserPaletteClassName);
    return added;
}

ActingPaletteClass& StyleGuide::AddCopyOf(const ActingPaletteClass& source) {
    ActingPaletteClass& added = AddPaletteClass(false);
    source.CopyInto(added, *this, GetOverridableHandle());
    added.miUniqueID = source.miUniqueID;
    return added;
}

void StyleGuide::CopyInto(StyleGuide& target) const {
    if (&target == this) return;
    CopyOverridableValuesTo(target, {});
    target.mPaletteClassPtrs.clear();
    for (const std::unique_ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs)
        target.AddCopyOf(*paletteClass);
    target.miNextUniqueID = miNextUniqueID;
    target.mDefPaletteClassID = mDefPaletteClassID;
    target.mbGeneratesLookAts = mbGeneratesLookAts;
}

// The member-wise block, then, in the current form, a raw count and the classes. The repairs follow reading
// and writing alike.
MetaResult StyleGuide::Serialize(MetaStream& stream) {
    if (stream.IsWriting()) mFlags.Set(kClassesByPointer);
    Meta::Serialize.Default(*this, stream);
    if (stream.HasFailed()) return MetaResult::eFailed;
    const String& fileName = stream.GetFileName();

    bool updated = false;
    if (!mFlags.Has(kClassesByPointer)) {
        for (const ActingPaletteClass& legacy : mPaletteClasses) AddCopyOf(legacy);
        mPaletteClasses.ClearElements();
        updated = true;
    } else {
        int count = static_cast<int>(mPaletteClassPtrs.size());
        stream.SerializeRaw(count);
        if (stream.HasFailed() || !stream.CheckCount(count)) return MetaResult::eFailed;
        if (stream.IsWriting()) {
            for (const std::unique_ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs)
                Meta::Serialize(*paletteClass, stream);
        } else {
            const int next = miNextUniqueID;
            for (int i = 0; i < count && !stream.HasFailed(); ++i)
                Meta::Serialize(AddPaletteClass(false), stream);
            miNextUniqueID = next;
        }
        if (stream.HasFailed()) return MetaResult::eFailed;
    }
    mFlags.Set(kClassesByPointer);

    for (const std::unique_ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs) {
        if (paletteClass->miUniqueID >= 1) continue;
        Log("Warning: While serializing ActingPaletteClass \"{}\", unique ID not found.  Updating...\n",
            paletteClass->mName);
        paletteClass->miUniqueID = GetNextID();
    }
    if (mDefPaletteClassIndex != -1) {
        if (mDefPaletteClassIndex >= 0 &&
            mDefPaletteClassIndex < static_cast<int>(mPaletteClassPtrs.size())) {
            mDefPaletteClassID = mPaletteClassPtrs[mDefPaletteClassIndex]->miUniqueID;
        } else if (!mPaletteClassPtrs.empty()) {
            mDefPaletteClassID = mPaletteClassPtrs[0]->miUniqueID;
            Log("Warning, invalid default palette class specified for StyleGuide \"{}\".  Setting default to "
                "be "
                "ActingPaletteClass \"{}\"\n",
                fileName, mPaletteClassPtrs[0]->mName);
        }
        mDefPaletteClassIndex = -1;
        updated = true;
    }
    if (!mPaletteClassPtrs.empty() && !GetDefaultPaletteClass()) {
        mDefPaletteClassID = mPaletteClassPtrs[0]->miUniqueID;
        Log("Warning, no default palette class specified for StyleGuide \"{}\".  Setting default to be "
            "ActingPaletteClass \"{}\"\n",
            fileName, mPaletteClassPtrs[0]->mName);
    }
    for (const std::unique_ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs)
        paletteClass->AddOverridableParent(GetOverridableHandle());
    if (updated) Log("Updated StyleGuide: \"{}\" to most recent version.\n", fileName);
    return MetaResult::eDone;
}

bool StyleGuide::LoadDependantResources() const {
    DependantResources resources;
    for (const std::unique_ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs)
        paletteClass->CollectDependantResources(resources);
    return LoadDependantResourcesReported(resources);
}

void StyleGuide::FillDefaultAutoActingPreferences(PropertySet& preferences) {
    preferences.Set(Symbol("Procedural Look At Base Priority"), 50);
    preferences.Set(Symbol("Procedural Look Priority Increment"), 10);
    preferences.Set(Symbol("Procedural Look At Fade Time"), 0.3f);
    preferences.Set(kFadeTimeDefault, 0.25f);
    preferences.Set(Symbol("Procedural Look At Strength"), 1.0f);
    preferences.Set(kPreDelayDefault, 0.0f);
    preferences.Set(kPostDelayDefault, 0.0f);
    preferences.Set(kPriorityDefault, 30);
    preferences.Set(kScaleRangeDefault, TRange<float>{1.0f, 1.0f});
    preferences.Set(kContributionRangeDefault, TRange<float>{1.0f, 1.0f});
    preferences.Set(Symbol("Acting-Command Pause Default Length"), 2.0f);
    preferences.Set(Symbol("Default min delay for first talking gesture"), 0.0f);
    preferences.Set(Symbol("Default max delay for first talking gesture"), 1.0f);
    preferences.Set(Symbol("Default min delay for first listening gesture"), 0.0f);
    preferences.Set(Symbol("Default max delay for first listening gesture"), 1.0f);
    preferences.Set(Symbol("Default min delay for first always gesture"), 0.0f);
    preferences.Set(Symbol("Default max delay for first always gesture"), 1.0f);
    preferences.Set(Symbol("Validate embedded commands on entry"), true);
    preferences.Set(Symbol("Style Idle Transition Time"), 0.5f);
    preferences.Set(Symbol("Style Base Idle Transition Time"), 0.5f);
    preferences.Set(Symbol("Talking Idle Transition Time"), 0.1f);
    preferences.Set(Symbol("Validate Voice before Auto-acting"), true);
    preferences.Set(Symbol("Style Guide Preview Agent"), String());
    preferences.Set(Symbol("Style Guide Preview Lip Sync"), String());
}

bool StyleGuide::WriteDefaultAutoActingPreferences(std::string_view folder) {
    PropertySet preferences;
    FillDefaultAutoActingPreferences(preferences);
    FileSysBase* files = FileSysBase::Get();
    const String path = String(folder).append("Properties\\Preferences\\");
    FileSys_Directory* directory = files ? files->CreateDirectoryTree(path) : nullptr;
    if (!directory) return false;
    // The file is left read-only, and one left so before is replaced all the same.
    directory->SetFileAccess(kAutoActingPreferencesFile, kAccessRead | kAccessWrite);
    MetaStream stream;
    bool written = stream.Open(String(path).append(kAutoActingPreferencesFile), MetaStream::eWrite);
    if (written) {
        written = Succeeded(Meta::Serialize(ObjectRef{&preferences, FindType<PropertySet>()}, stream));
        if (!written) stream.Discard();
        written = written && stream.Close();
    }
    directory->SetFileAccess(kAutoActingPreferencesFile, kAccessRead);
    return written;
}

}  // namespace kestrune
