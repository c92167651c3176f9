#include "acting/acting_palette.h"
#include "acting/actor_agent_mapper.h"
#include "acting/procedural_look_at.h"
#include "acting/style_guide.h"
#include "acting/style_guide_mapper.h"
#include "anim/animated_value_types.h"
#include "api/script_groups.h"
#include "chore/style_guide_ref.h"
#include "engine/engine_state.h"
#include "resource/handle_types.h"
#include "resource/obj_cache_mgr.h"
#include "script/script_manager.h"
#include "support/meta_fixture.h"
#include "support/script_fixture.h"
#include "support/stream_files.h"

namespace kestrune {
namespace {

using testing::HasSubstr;
using testing::Not;

// An engine with empty preferences, whose cache holds what the tests make.
class ActingMaps : public MetaFixture {
protected:
    ActingMaps() {
        RegisterResourceTypes();
        RegisterPropertyTypes();
        RegisterAnimationTypes();
        RegisterActingTypes();
        EngineState& state = GameEngine::CreateState();
        mpCache = &state.mObjCacheMgr;
        state.mhPreferences = mpCache->CacheObject("prefs.prop", std::make_unique<PropertySet>());
    }
    ~ActingMaps() override { GameEngine::DestroyState(); }

    static PropertySet& Preferences() { return *GameEngine::GetPreferenceSet(); }

    // A guide of the named classes, the first the default.
    Handle<StyleGuide> MakeGuide(std::string_view name, std::initializer_list<const char*> classes) {
        auto guide = std::make_unique<StyleGuide>();
        for (const char* className : classes) guide->AddPaletteClass(true).mName = className;
        return mpCache->CacheObject(name, std::move(guide));
    }

    ObjCacheMgr* mpCache = nullptr;
};

TEST_F(ActingMaps, ActorsAreFoundInAnyCaseAndEachMissingPieceHasItsWarning) {
    EXPECT_EQ(ActorAgentMapper::ActorToAgent("Guide"), "");
    EXPECT_THAT(mConsole.GetText(), HasSubstr("warning: actor agent map not specified in prefs\n"
                                              "warning: unable to open actor agent map: \n"));
    Preferences().Set(ActorAgentMapper::kMapPreferenceKey, String("missing.aam"));
    mConsole.Clear();
    EXPECT_FALSE(ActorAgentMapper::IsActor("Guide"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("warning: unable to open actor agent map: missing.aam"));

    auto map = std::make_unique<ActorAgentMapper>();
    map->mActorAgentMap.Set(Symbol("guide"), String("Label_Guide"));
    map->mActorAgentMap.Set(Symbol("crowd"), 3);
    map->mActionActors.insert("Stunt Double");
    const Handle<PropertySet> inherited =
        mpCache->CacheObject("inherited.prop", std::make_unique<PropertySet>());
    inherited.GetObject()->Set(Symbol("ghost"), String("Ghost"));
    map->mActorAgentMap.AddParent(inherited);
    mpCache->CacheObject("cast.aam", std::move(map));
    Preferences().Set(ActorAgentMapper::kMapPreferenceKey, String("cast.aam"));

    mConsole.Clear();
    EXPECT_EQ(ActorAgentMapper::ActorToAgent("GUIDE"), "Label_Guide");
    EXPECT_EQ(ActorAgentMapper::ActorToAgent("crowd"), "");
    EXPECT_TRUE(ActorAgentMapper::IsActionActor("stunt double"));
    EXPECT_FALSE(ActorAgentMapper::IsActionActor("Guide"));
    EXPECT_FALSE(ActorAgentMapper::IsActor("ghost"));
    EXPECT_THAT(mConsole.GetText(), Not(HasSubstr("unable to find agent")));
    EXPECT_EQ(ActorAgentMapper::ActorToAgent("ghost"), "");
    EXPECT_THAT(mConsole.GetText(), HasSubstr(" warning: unable to find agent for actor: ghost"));
    EXPECT_EQ(mConsole.GetLines().back().mChannel.mLevel, 2);
}

TEST_F(ActingMaps, AMapStoresItsActorsAndMarksItsSet) {
    ActorAgentMapper map;
    map.mActorAgentMap.Set(Symbol("guide"), String("Label"));
    map.mActionActors.insert("Runner");
    ActorAgentMapper read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(map))));
    EXPECT_EQ(read.FindAgentForActor("Guide"), "Label");
    EXPECT_TRUE(read.HasActionActor("runner"));
    EXPECT_TRUE(read.mActorAgentMap.mPropertyFlags.Has(PropertySet::kActorAgentMap));
}

TEST_F(ActingMaps, AReferenceIsRedirectedOnceByTheOverrideMap) {
    const Handle<StyleGuide> plain = MakeGuide("plain.style", {"calm", "angry"});
    const Handle<StyleGuide> fancy = MakeGuide("fancy.style", {"serene", "ANGRY"});
    StyleGuideRef toDefault;
    toDefault.SetStyleGuide(plain);
    EXPECT_EQ(toDefault.mPaletteClassUID, plain.GetObject()->mDefPaletteClassID);
    StyleGuideRef byName;
    byName.mhStyleGuide = plain;
    byName.SetPaletteClassUID(2);
    StyleGuideRef unmatched = byName;
    plain.GetObject()->mPaletteClassPtrs[1]->mName = "sulky";

    toDefault.Update();
    EXPECT_THAT(mConsole.GetText(), HasSubstr("warning: style guide map not specified in prefs"));
    EXPECT_FALSE(toDefault.mOverridden);

    auto mapper = std::make_unique<StyleGuideMapper>();
    mapper->mStyleGuideMap[plain] = fancy;
    mpCache->CacheObject("overrides.sgm", std::move(mapper));
    Preferences().Set(StyleGuideMapper::kMapPreferenceKey, String("overrides.sgm"));
    EXPECT_EQ(StyleGuideMapper::MapStyleGuide(plain), fancy);
    EXPECT_TRUE(StyleGuideMapper::MapStyleGuide(fancy).IsEmpty());

    toDefault.Refresh();
    EXPECT_TRUE(toDefault.mOverridden);
    EXPECT_EQ(toDefault.mhStyleGuide, fancy);
    EXPECT_EQ(toDefault.GetPaletteClass()->mName, "serene");
    // Redirected once only.
    fancy.GetObject()->mPaletteClassPtrs[0]->mName = "changed";
    toDefault.Update();
    EXPECT_EQ(toDefault.mhStyleGuide, fancy);

    unmatched.Update();
    EXPECT_FALSE(unmatched.mOverridden);
    EXPECT_EQ(unmatched.mhStyleGuide, plain);
    plain.GetObject()->mPaletteClassPtrs[1]->mName = "angry";
    byName.Update();
    EXPECT_EQ(byName.GetPaletteClass()->mName, "ANGRY");
}

// The map and the replacement load while the reference's guide is in hand, and each load may run the loading
// call, whose script may read the guide again: the reference is redirected as the guide that was read has it.
TEST_F(ActingMaps, AReferenceIsRedirectedByTheGuideThatTheLoadingCallReadsAgain) {
    for (const auto& [name, classes] :
         {std::pair{"plain.style", std::vector{"calm"}}, {"fancy.style", {"serene"}}}) {
        StyleGuide guide;
        for (const char* className : classes) guide.AddPaletteClass(true).mName = className;
        mGame.Write(name, WriteStreamFile(RefTo(guide)));
    }
    StyleGuideMapper mapper;
    mapper.mStyleGuideMap[Handle<StyleGuide>("plain.style")] = Handle<StyleGuide>("fancy.style");
    mGame.Write("overrides.sgm", WriteStreamFile(RefTo(mapper)));
    Preferences().Set(StyleGuideMapper::kMapPreferenceKey, String("overrides.sgm"));
    StyleGuideRef ref;
    ref.SetStyleGuide(Handle<StyleGuide>("plain.style"));
    ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
    ScriptManager::Init();
    {
        const LoadingCallScope loading(*mpCache, "reverted = Revert('plain.style')");
        ref.Update();
        EXPECT_THAT(ScriptManager::ExecuteCommand("return reverted"), testing::ElementsAre("true"));
    }
    ScriptManager::Shutdown();
    EXPECT_TRUE(ref.mOverridden);
    EXPECT_EQ(ref.GetPaletteClass()->mName, "serene");
}

TEST_F(ActingMaps, IdsThatTheGuideLacksAreClearedAndOldIndicesConverted) {
    const Handle<StyleGuide> guide = MakeGuide("plain.style", {"calm", "angry"});
    StyleGuideRef ref;
    ref.mhStyleGuide = guide;
    ref.SetPaletteClassUID(-1);
    EXPECT_THAT(mConsole.GetText(), Not(HasSubstr("Warning")));
    ref.SetPaletteClassUID(9);
    EXPECT_EQ(ref.mPaletteClassUID, -1);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("palette class with id \"9\" does not exist in style guide"));
    ref.SetPaletteClassUID(2);
    ref.SetPaletteClassGroupUID(7);
    EXPECT_EQ(ref.mPaletteClassGroupUID, -1);
    ref.SetPaletteClassGroupUID(1);
    EXPECT_EQ(ref.mPaletteClassGroupUID, 1);

    StyleGuideRef old;
    old.mhStyleGuide = guide;
    old.mPaletteClassIndex = 1;
    StyleGuideRef read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(old))));
    EXPECT_EQ(read.mPaletteClassUID, 2);
    EXPECT_EQ(read.mPaletteClassIndex, -1);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Updated StyleGuideRef to most recent version."));

    old.mPaletteClassIndex = 5;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(old))));
    EXPECT_EQ(read.mPaletteClassUID, 1);
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("Warning, bad ActingPaletteClass index in StyleGuideRef object."));

    StyleGuideRef empty;
    empty.mPaletteClassIndex = 0;
    empty.mPaletteClassUID = 4;
    StyleGuideRef readEmpty;
    ASSERT_TRUE(ReadStreamFile(RefTo(readEmpty), WriteStreamFile(RefTo(empty))));
    EXPECT_EQ(readEmpty.mPaletteClassUID, 4);
    EXPECT_EQ(readEmpty.mPaletteClassIndex, -1);
}

// A new palette waits for its first gesture as long as the preferences say of a talking one, keeping its own
// range where they say nothing; the waits of the other moments, each 0 where it is missing, come on request.
TEST_F(ActingMaps, APalettesFirstGestureWaitsAsThePreferencesSay) {
    const auto range = [](const ActingPalette& palette) {
        return std::pair(palette.mFirstActionDelayRange.min, palette.mFirstActionDelayRange.max);
    };
    EXPECT_EQ(range(ActingPalette()), std::pair(0.0f, 0.0f));
    Preferences().Set(Symbol("Default min delay for first talking gesture"), 1.5f);
    Preferences().Set(Symbol("Default max delay for first talking gesture"), 4.0f);
    Preferences().Set(Symbol("Default min delay for first always gesture"), 0.5f);
    Preferences().Set(Symbol("Default max delay for first always gesture"), 1.0f);
    Preferences().Set(Symbol("Default min delay for first listening gesture"), 2.0f);
    ActingPalette palette;
    EXPECT_EQ(range(palette), std::pair(1.5f, 4.0f));
    palette.SetFirstActionDelayDefaults(ActingPalette::eAlways);
    EXPECT_EQ(range(palette), std::pair(0.5f, 1.0f));
    palette.SetFirstActionDelayDefaults(ActingPalette::eListening);
    EXPECT_EQ(range(palette), std::pair(2.0f, 0.0f));
    palette.SetFirstActionDelayDefaults(ActingPalette::eTalking);
    EXPECT_EQ(range(palette), std::pair(1.5f, 4.0f));
    palette.SetFirstActionDelayDefaults(4);
    EXPECT_EQ(range(palette), std::pair(0.0f, 0.0f));
}

// A group without a transition time of its own takes the preferences' time, or half a second where they say
// nothing.
TEST_F(ActingMaps, AGroupWithoutATransitionTimeOfItsOwnTakesThePreferences) {
    ActingPaletteGroup none, quick;
    quick.mIdleTransitionTimeOverride = 0.2f;
    bool fromPreferences = false;
    EXPECT_EQ(none.GetIdleTransitionTime(fromPreferences), 0.5f);
    Preferences().Set(Symbol("Style Idle Transition Time"), 1.25f);
    EXPECT_EQ(none.GetIdleTransitionTime(fromPreferences), 1.25f);
    EXPECT_TRUE(fromPreferences);
    EXPECT_EQ(ActingPaletteGroup::GetTransitionTime(&quick, &none), 0.2f);
    EXPECT_EQ(ActingPaletteGroup::GetTransitionTime(&none, nullptr), 1.25f);
    EXPECT_EQ(ActingPaletteGroup::GetTransitionTime(nullptr, nullptr), 1.25f);
}

// The look-at module's host node is the one that the preferences name, and none where they name none.
TEST_F(ActingMaps, TheLookAtModulesHostNodeIsTheOneThePreferencesName) {
    PropertySet module;
    Procedural_LookAt::FillModuleDefaults(module);
    EXPECT_EQ(module.Get<String>(Procedural_LookAt::kHostAgentNodeKey), String());
    Preferences().Set(Procedural_LookAt::kDefaultHostNodePreference, String("head"));
    Procedural_LookAt::FillModuleDefaults(module);
    EXPECT_EQ(module.Get<String>(Procedural_LookAt::kHostAgentNodeKey), "head");
}

}  // namespace
}  // namespace kestrune
