#include <gmock/gmock.h>

#include "acting/palette_class_status.h"
#include "acting/style.h"
#include "acting/style_guide.h"
#include "anim/anim_or_chore.h"
#include "anim/animated_value_types.h"
#include "anim/animation.h"
#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "scene/scene.h"
#include "script/lua.h"
#include "support/scene_fixture.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The guide "moods.style" has the class "angry", also known as "cross", with the groups "Default" and
// "stomping"; "stomp.anm" exists.
class ActingFunctions : public ScriptFixture {
protected:
    ActingFunctions() : ScriptFixture(GetScriptFunctionGroups()) {
        RegisterAnimationTypes();
        RegisterActingTypes();
        auto guide = std::make_unique<StyleGuide>();
        ActingPaletteClass& angry = guide->AddPaletteClass(true);
        angry.mName = "angry";
        angry.mAlternateNames.Append("cross");
        angry.AddGroup("stomping");
        mpClass = &angry;
        mCache.CacheObject("moods.style", std::move(guide));
        mCache.CacheObject("stomp.anm", std::make_unique<Animation>());
    }

    ~ActingFunctions() override { Style::Shutdown(); }

    ActingPaletteClass* mpClass = nullptr;
};

TEST_F(ActingFunctions, AMoodGroupTakesAnIdleThatExists) {
    EXPECT_THAT(Run("return StyleGuideSetMoodGroupIdle('moods', 'CROSS', '', 'stomp.anm')"),
                ElementsAre("true"));
    EXPECT_EQ(mpClass->GetDefaultPaletteGroup()->mIdle.GetName(), "stomp.anm");
    EXPECT_THAT(Run("return StyleGuideSetMoodGroupIdle('moods', 'angry', 'STOMPING', 'stomp.anm')"),
                ElementsAre("true"));
    EXPECT_EQ(mpClass->FindGroupByName("stomping")->mIdle.GetName(), "stomp.anm");

    for (const char* failing : {"StyleGuideSetMoodGroupIdle('moods', 'angry', '', 'missing.anm')",
                                "StyleGuideSetMoodGroupIdle('moods', 'calm', '', 'stomp.anm')",
                                "StyleGuideSetMoodGroupIdle('moods', 'angry', 'sulking', 'stomp.anm')",
                                "StyleGuideSetMoodGroupIdle('nothing', 'angry', '', 'stomp.anm')"}) {
        mConsole.Clear();
        EXPECT_THAT(Run(std::string("return ") + failing), ElementsAre("false")) << failing;
        EXPECT_THAT(mConsole.GetText(), HasSubstr("Warning, error in StyleGuideSetMoodIdle")) << failing;
    }
}

TEST_F(ActingFunctions, ActorsAndAgentsTranslate) {
    EXPECT_THAT(Run("return AgentToActor('Hero', 3)"), ElementsAre("Hero", "3"));
    EXPECT_THAT(Run("return AgentToActor()"), ElementsAre());
    EXPECT_THAT(Run("return ActorToAgent('Guide')"), ElementsAre(""));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("warning: unable to open actor agent map: "));
    EXPECT_THAT(Run("return StyleIdleUsePersistentBehavior(1)"), ElementsAre());
}

// An idle names an animation or a chore; scripts see it as the table of the resource that it names.
TEST_F(ActingFunctions, AnIdleKeyReadsAndWritesAsItsResource) {
    const Handle<PropertySet> props = CacheNew<PropertySet>("hero.prop");
    props.GetObject()->Set("Talking Idle", AnimOrChore());
    ScriptManager::PushObject(State(), props);
    lua_setglobal(State(), "props");
    ScriptManager::PushObject(State(), Handle<Animation>("stomp.anm"));
    lua_setglobal(State(), "stomp");

    EXPECT_THAT(Run("props['Talking Idle']"), ElementsAre("nil"));
    Run("props['Talking Idle'] = stomp");
    EXPECT_EQ(props.GetObject()->Get<AnimOrChore>("Talking Idle").GetName(), "stomp.anm");
    EXPECT_THAT(Run("rawequal(props['Talking Idle'], stomp)"), ElementsAre("true"));
    Run("props['Talking Idle'] = props");
    EXPECT_EQ(props.GetObject()->Get<AnimOrChore>("Talking Idle").GetName(), "stomp.anm");

    // The resource loads as the key, an idle or a handle, is read, and the load may run the loading call,
    // whose script may remove the key: the resource is still the one pushed.
    for (const bool handle : {false, true}) {
        const std::string key = handle ? "Walk" : "Talking Idle", file = handle ? "walk.anm" : "calm.anm";
        SCOPED_TRACE(key);
        WriteResource(file, Animation());
        AnimOrChore idle;
        idle.SetByName(file);
        if (handle) {
            props.GetObject()->Set(key, Handle<Animation>(file));
        } else {
            props.GetObject()->Set(key, idle);
        }
        const LoadingCallScope loading(mCache, "PropertyRemove(props, '" + key + "')");
        EXPECT_THAT(Run("return ResourceGetName(props['" + key + "']), PropertyExists(props, '" + key + "')"),
                    ElementsAre(file, "false"));
    }
}

// A script that waits for an animation of a styled agent wakes as the agent goes, while the agent's objects
// end: the style keys that it changes then, and has processed, start no idle for an agent that is no more.
TEST_F(ActingFunctions, AStyleWhoseAgentIsGoingStartsNoIdle) {
    InstallAgentHooks();
    const SceneModules modules(mCache);
    Style::FillDefaults(*AgentModules::GetHandle(AgentModules::kStyle).GetObject());
    const Handle<PropertySet> styled = CacheNew<PropertySet>("styled.prop");
    styled.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kStyle));
    Handle<Animation>("stomp.anm").GetObject()->mLength = 2.0f;
    const Handle<Scene> room = CacheNew<Scene>("room.scene");
    room.GetObject()->mName = "room.scene";
    room.GetObject()->Activate();
    Run("StyleIdleUsePersistentBehavior() hero = AgentCreate('Hero', 'styled') props = "
        "AgentGetProperties(hero)");
    AnimOrChore base;
    base.SetByName("stomp.anm");
    Agent::FindAgent("Hero")->GetProps()->Set(Style::kStyleBaseIdleKey, base);
    Run("props['Style Guide'] = 'moods'");
    PropertySet::ProcessModifiedList();
    Run("ThreadStart(function() PlayAnimationAndWait(hero, 'stomp') props['Style Idle'] = 'angry' "
        "props['Style Idles On'] = true AgentCreate('Prop', 'plain') woke = true end)");
    Run("AgentDestroy(hero)");
    room.GetObject()->ProcessAgentDestroys();
    EXPECT_THAT(Run("return woke"), ElementsAre("true"));
    ActingPaletteClass::PaletteClassStatus* status = nullptr;
    EXPECT_FALSE(ActingPaletteClass::GetCurrentStatus("Hero", status));
    Scene::RemoveAll();
}

// The idle's load may run the loading call, whose script may read the guide again: the group that takes the
// idle is found in the guide that was read.
TEST_F(ActingFunctions, AMoodGroupIdleWhoseLoadReadsTheGuideAgainGoesToTheGuideThatWasRead) {
    WriteResource("calm.anm", Animation());
    StyleGuide guide;
    guide.AddPaletteClass(true).mName = "calm";
    WriteResource("actor.style", guide);
    const Handle<StyleGuide> handle("actor.style");
    ASSERT_TRUE(handle.GetObject());
    const LoadingCallScope loading(mCache, "reverted = Revert('actor.style')");
    EXPECT_THAT(Run("return StyleGuideSetMoodGroupIdle('actor', 'calm', '', 'calm.anm'), reverted"),
                ElementsAre("true", "true"));
    EXPECT_EQ(handle.GetObject()->FindPaletteClassByName("calm")->GetDefaultPaletteGroup()->mIdle.GetName(),
              "calm.anm");
}

// The idles' loads may run the loading call, whose script may read the guide again: the preload still loads
// what the guide held.
TEST_F(ActingFunctions, APreloadOfAGuideThatTheLoadingCallReadsAgainLoadsWhatItHeld) {
    WriteResource("calm.anm", Animation());
    StyleGuide guide;
    for (const bool isDefault : {true, false})
        guide.AddPaletteClass(isDefault).GetDefaultPaletteGroup()->mIdle.SetByName("calm.anm");
    WriteResource("actor.style", guide);
    ASSERT_TRUE(Handle<StyleGuide>("actor.style").GetObject());
    const LoadingCallScope loading(mCache, "reverted = Revert('actor.style')");
    EXPECT_THAT(Run("return PreLoad('actor.style') ~= nil, reverted"), ElementsAre("true", "true"));
    EXPECT_TRUE(Handle<Animation>("calm.anm").IsLoaded());
}

// The idle's load as it starts may run the loading call, whose script may read the guide again, which ends
// the statuses of its classes: the status that was starting ends too.
TEST_F(ActingFunctions, AnIdleWhoseGuideTheLoadingCallReadsAgainAsItStartsEnds) {
    WriteResource("calm.anm", Animation());
    StyleGuide guide;
    guide.AddPaletteClass(true).GetDefaultPaletteGroup()->mIdle.SetByName("calm.anm");
    WriteResource("actor.style", guide);
    const Handle<StyleGuide> handle("actor.style");
    ASSERT_TRUE(handle.GetObject());
    const LoadingCallScope loading(mCache, "reverted = Revert('actor.style')");
    EXPECT_TRUE(ActingPaletteClass::PlayPaletteClassIdle(
        "Hero", handle, handle.GetObject()->GetDefaultPaletteClass(), -1, -1));
    EXPECT_THAT(Run("return reverted"), ElementsAre("true"));
    ActingPaletteClass::PaletteClassStatus* status = nullptr;
    ASSERT_TRUE(ActingPaletteClass::GetCurrentStatus("Hero", status));
    EXPECT_EQ(status->mState, ActingPaletteClass::PaletteClassStatus::eFinished);
    ActingPaletteClass::RemoveFinishedStatuses();
    EXPECT_FALSE(ActingPaletteClass::GetCurrentStatus("Hero", status));
}
}  // namespace
}  // namespace kestrune
