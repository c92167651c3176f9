#include "acting/style.h"

#include <optional>
#include <utility>

#include "acting/palette_class_status.h"
#include "acting/style_guide.h"
#include "anim/animated_value.h"
#include "anim/animation.h"
#include "engine/periodic.h"
#include "scene/agent.h"
#include "scene/node.h"
#include "support/growth.h"
#include "support/scene_fixture.h"

namespace kestrune {
namespace {

using testing::HasSubstr;
using Status = ActingPaletteClass::PaletteClassStatus;

// Hero acts by "moods.style": the classes "calm" and "Angry", whose groups "Default" and "stomping" idle on
// "calm.anm" and "stomp.anm". The base idle is "base.anm".
class StyleTest : public SceneFixture {
protected:
    StyleTest() {
        RegisterActingTypes();
        ActingPaletteClass::InitializeStatuses();
        mScene.Activate();
        for (const char* name : {"calm.anm", "stomp.anm", "base.anm", "wave.anm"}) {
            auto idle = std::make_unique<Animation>();
            idle->mLength = 2.0f;
            mCache.CacheObject(name, std::move(idle));
        }
        auto guide = std::make_unique<StyleGuide>();
        guide->AddPaletteClass(true).mName = "calm";
        guide->mPaletteClassPtrs[0]->GetDefaultPaletteGroup()->mIdle.SetByName("calm.anm");
        ActingPaletteClass& angry = guide->AddPaletteClass(true);
        angry.mName = "Angry";
        angry.GetDefaultPaletteGroup()->mIdle.SetByName("calm.anm");
        angry.AddGroup("stomping").mIdle.SetByName("stomp.anm");
        mCache.CacheObject("moods.style", std::move(guide));

        Style::FillDefaults(*AgentModules::GetHandle(AgentModules::kStyle).GetObject());
        mhStyled = mCache.CacheObject("styled.prop", std::make_unique<PropertySet>());
        mhStyled.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kStyle));
    }
    ~StyleTest() override {
        Style::Shutdown();
        ActingPaletteClass::ShutdownStatuses();
    }

    Agent& MakeHero() {
        mpHero = mScene.CreateAgent("Hero", mhStyled, {}, {}, true);
        Agent::SetupPendingAgents();
        return *mpHero;
    }
    Style& HeroStyle() const { return *mpHero->GetNode()->GetObject<Style>(); }
    PropertySet& Props() const { return *mpHero->GetProps(); }
    void Set(Symbol key, const String& value) {
        Props().Set(key, value);
        PropertySet::ProcessModifiedList();
    }
    void SetBaseIdle(const String& name) {
        AnimOrChore base;
        base.SetByName(name);
        Props().Set(Style::kStyleBaseIdleKey, base);
    }
    void TurnOn() {
        Props().Set(Style::kStyleIdlesOnKey, true);
        Props().Set(Style::kStyleGuideKey, String("moods"));
        PropertySet::ProcessModifiedList();
    }
    static Status* Current() {
        Status* status = nullptr;
        ActingPaletteClass::GetCurrentStatus("Hero", status);
        return status;
    }
    static void Frame(float dt = 0.05f) {
        PlaybackController::UpdateAll(dt, dt);
        Periodic::CallAll();
    }

    Scene& mScene = MakeScene("room.scene");
    Handle<PropertySet> mhStyled;
    Agent* mpHero = nullptr;
};

TEST(StyleIdleName, SplitsTheClassFromTheGroupInParentheses) {
    const struct {
        const char* mValue;
        const char* mClass;
        const char* mGroup;
    } kCases[] = {
        {"angry (stomping)", "angry", "stomping"},
        {"angry (stomping) fast", "angry  fast", "stomping"},
        {" angry (", " angry (", ""},
        {"(a)(b) calm", "calm", "a"},
        {"a((b)c)d(e", "ac)d(e", "(b"},
        {"calm", "calm", ""},
    };
    for (const auto& c : kCases) {
        const StyleIdleName name = StyleIdleName::Parse(c.mValue);
        EXPECT_EQ(name.mClass, c.mClass) << c.mValue;
        EXPECT_EQ(name.mGroup, c.mGroup) << c.mValue;
    }
}

// The groups are cut out of the class in one pass, so that a value of sixteen times the pairs of parentheses
// takes some sixteen times as long, where cutting them one by one, each time from the start, took hundreds.
TEST(StyleIdleName, ParsingCostsTheLengthAndNotItsSquare) {
    const auto seconds = [](int pairs) {
        String value;
        for (int i = 0; i < pairs; ++i) value += "x()";
        StyleIdleName name;
        const double taken = SecondsOf([&] { name = StyleIdleName::Parse(value); });
        EXPECT_EQ(name.mClass, String(static_cast<std::size_t>(pairs), 'x'));
        return taken;
    };
    EXPECT_LT(GrowthOfSeconds(4000, 64000, seconds), 40);
}

TEST_F(StyleTest, InPersistentModeTheStyleIdleSwitchesClassesAndGroups) {
    Style::UsePersistentBehavior();
    MakeHero();
    SetBaseIdle("base.anm");
    TurnOn();
    ASSERT_TRUE(HeroStyle().GetBaseIdleController());
    EXPECT_EQ(HeroStyle().GetBaseIdleController()->mPriority, -999);

    Set(Style::kStyleIdleKey, "ANGRY");
    Status* first = Current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mpPaletteClass->mName, "Angry");
    for (int i = 0; i < 5; ++i) Frame();

    Set(Style::kStyleIdleKey, "angry (STOMPING)");
    Status* second = Current();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->mPriority, -599);
    EXPECT_EQ(second->mpController->mName, "stomp.anm");
    EXPECT_NEAR(second->mpController->GetTime(), first->mpController->GetTime(), 1e-5f);
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(Current()->mPriority, -600);

    // A user idle key holding a file name plays the file; changing the key follows.
    Props().Set(Style::kUserIdleKeys[1], String("wave.anm"));
    Set(Style::kStyleIdleKey, "User Idle 2");
    EXPECT_EQ(Current()->mKind, Status::eExplicitIdle);
    EXPECT_EQ(Current()->mExplicitIdle.GetName(), "wave.anm");
    Set(Style::kUserIdleKeys[1], "calm");
    EXPECT_EQ(Current()->mpPaletteClass->mName, "calm");

    // An unknown group takes the default one, with a warning.
    Set(Style::kStyleIdleKey, "angry (sulking)");
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("Warning, unable to find group: sulking during mood transition"));
    EXPECT_EQ(Current()->mPaletteGroupID, Current()->mpPaletteClass->mDefaultPaletteGroupID);

    ActingPaletteClass::StopIdlesForOwner(-1);
    EXPECT_FALSE(Props().Get<bool>(Style::kStyleIdlesOnKey));
    EXPECT_EQ(Props().Get<String>(Style::kStyleIdleKey), String());
    EXPECT_EQ(Props().Get<String>(Style::kStyleGuideKey), String());
}

// Turned off, the style idles let go of the base idle and, in persistent mode, of the style idle too; turned
// on again, they play what the keys still name.
TEST_F(StyleTest, TurningTheStyleIdlesOffEndsThemAndOnBringsThemBack) {
    for (const bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "persistent" : "following chores");
        if (persistent) Style::UsePersistentBehavior();
        MakeHero();
        SetBaseIdle("base.anm");
        TurnOn();
        Set(Style::kStyleIdleKey, "angry");
        const Ptr<PlaybackController> base = HeroStyle().GetBaseIdleController();
        ASSERT_TRUE(base);
        ASSERT_EQ(Current() && Current()->mpPaletteClass ? Current()->mpPaletteClass->mName : String(),
                  persistent ? "Angry" : "");

        Props().Set(Style::kStyleIdlesOnKey, false);
        PropertySet::ProcessModifiedList();
        EXPECT_FALSE(HeroStyle().GetBaseIdleController());
        for (int i = 0; i < 40; ++i) Frame();
        EXPECT_FALSE(base->IsRootPlaying()) << "the base idle fades out";
        EXPECT_FALSE(Current() && Current()->mpPaletteClass);

        Props().Set(Style::kStyleIdlesOnKey, true);
        PropertySet::ProcessModifiedList();
        EXPECT_TRUE(HeroStyle().GetBaseIdleController());
        EXPECT_EQ(Current() && Current()->mpPaletteClass ? Current()->mpPaletteClass->mName : String(),
                  persistent ? "Angry" : "");
        mScene.QueueAgentDestroy(mpHero);
        mScene.ProcessAgentDestroys();
        ActingPaletteClass::StopIdlesForOwner(-1);
    }
}

TEST_F(StyleTest, TheIdlesOfTheStyleKeysBelongToTheOwnerOfTheMoment) {
    Style::UsePersistentBehavior();
    MakeHero();
    TurnOn();
    Set(Style::kStyleIdleKey, "calm");
    ASSERT_TRUE(Current());
    EXPECT_EQ(Current()->mOwnerKey, -1);

    Style::SetOwnerKeySource([] { return 7; });
    Set(Style::kStyleIdleKey, "angry");
    Style::SetOwnerKeySource(nullptr);
    ASSERT_TRUE(Current());
    EXPECT_EQ(Current()->mOwnerKey, 7);
    // The owner's going leaves the idle of before and clears the style keys.
    ActingPaletteClass::StopIdlesForOwner(7);
    ASSERT_TRUE(Current());
    EXPECT_EQ(Current()->mOwnerKey, -1);
    EXPECT_EQ(Props().Get<String>(Style::kStyleIdleKey), String());
}

TEST_F(StyleTest, ACopyHoldsTheSameControllersAndChangesNothingWhenItGoes) {
    Style::UsePersistentBehavior();
    MakeHero();
    SetBaseIdle("base.anm");
    TurnOn();
    PlaybackController* base = HeroStyle().GetBaseIdleController();
    ASSERT_TRUE(base);
    const int holders = base->GetRefCount();
    {
        const Style copy(HeroStyle());
        EXPECT_EQ(copy.GetBaseIdleController(), base);
        EXPECT_EQ(base->GetRefCount(), holders + 1);
        EXPECT_EQ(copy.GetStyleGuideName(), HeroStyle().GetStyleGuideName());
    }
    EXPECT_EQ(base->GetRefCount(), holders);
    EXPECT_TRUE(Props().Get<bool>(Style::kStyleIdlesOnKey));
    // The original still follows the keys.
    Set(Style::kStyleIdleKey, "calm");
    ASSERT_TRUE(Current());
    EXPECT_EQ(Current()->mpPaletteClass->mName, "calm");
}

// The agent's set may outlast the agent, and with it the style that stood on it: a later change of the
// style keys finds no style.
TEST_F(StyleTest, TheAgentsSetForgetsTheStyleWhenTheAgentGoes) {
    Style::UsePersistentBehavior();
    MakeHero();
    TurnOn();
    const Handle<PropertySet> keys = mpHero->mhProps;
    Agent::Destroy(std::exchange(mpHero, nullptr));
    keys.GetObject()->Set(Style::kStyleIdleKey, String("calm"));
    keys.GetObject()->Set(Style::kStyleGuideKey, String("moods"));
    PropertySet::ProcessModifiedList();
    EXPECT_FALSE(Current());
}

// A copy of the style may outlast its agent: a second chore's refusal names no agent then.
TEST_F(StyleTest, ACopyThatOutlastsItsAgentRefusesASecondChore) {
    Style::UsePersistentBehavior();
    MakeHero();
    const Handle<PropertySet> keys = mpHero->mhProps;
    std::optional<Style> copy(std::in_place, HeroStyle());
    Agent::Destroy(std::exchange(mpHero, nullptr));
    SingleValue<String> idleValue;
    idleValue.mName = Style::kStyleIdleKey;
    Ptr<PlaybackController> chore = new PlaybackController;
    Ptr<PlaybackController> other = new PlaybackController;
    EXPECT_TRUE(copy->AddAnimatedValue(*chore, idleValue));
    EXPECT_FALSE(copy->AddAnimatedValue(*other, idleValue));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("attempted to play on agent: \n"));
}

// The guide and the base idle load as the style idles turn on, and a load may run the loading call, whose
// script may remove the agent and its style with it: nothing plays then.
TEST_F(StyleTest, AStyleWhoseLoadRemovesItsAgentPlaysNothing) {
    StyleGuide guide;
    guide.AddPaletteClass(true).mName = "calm";
    guide.mPaletteClassPtrs[0]->GetDefaultPaletteGroup()->mIdle.SetByName("calm.anm");
    WriteResource("far.style", guide);
    Animation base;
    base.mLength = 2.0f;
    WriteResource("far_base.anm", base);
    Style::UsePersistentBehavior();
    for (const bool guideLoads : {true, false}) {
        SCOPED_TRACE(guideLoads ? "the guide loads" : "the base idle loads");
        MakeHero();
        SetBaseIdle("far_base.anm");
        Props().Set(Style::kStyleGuideKey, String(guideLoads ? "far" : "moods"));
        Set(Style::kStyleIdleKey, "calm");
        {
            const AgentsRemovedAtLoad removing(mCache, mScene, {"Hero"});
            Props().Set(Style::kStyleIdlesOnKey, true);
            PropertySet::ProcessModifiedList();
        }
        EXPECT_FALSE(Agent::FindAgent("Hero"));
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_EQ(PlaybackController::GetAll().GetSize(), 0);
        ActingPaletteClass::DeleteAllStatuses();
    }
}

TEST_F(StyleTest, OutsidePersistentModeOnlyAChoreThatAnimatesTheValueIsFollowed) {
    MakeHero();
    TurnOn();
    Set(Style::kStyleIdleKey, "calm");
    EXPECT_EQ(Current(), nullptr);
    EXPECT_EQ(HeroStyle().GetStyleGuideName(), "");

    // The guide's name comes while a chore animates it.
    SingleValue<String> guideValue;
    guideValue.mName = Style::kStyleGuideKey;
    SingleValue<String> idleValue;
    idleValue.mName = Style::kStyleIdleKey;
    Ptr<PlaybackController> chore = new PlaybackController;
    Ptr<PlaybackController> other = new PlaybackController;
    EXPECT_TRUE(HeroStyle().AddAnimatedValue(*chore, guideValue));
    EXPECT_TRUE(HeroStyle().AddAnimatedValue(*chore, idleValue));
    EXPECT_FALSE(HeroStyle().AddAnimatedValue(*other, idleValue));
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("> 1 chore with style idle animation attempted to play on agent: Hero"));
    Set(Style::kStyleGuideKey, "moods");
    Set(Style::kStyleIdleKey, "calm");
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->mpPaletteClass->mName, "calm");

    // When the chore goes, the idle goes with it, and the keys are cleared.
    HeroStyle().RemoveAnimatedValue(*chore);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(Current()->mState, Status::eTransitioningOut);
    EXPECT_FALSE(Props().Get<bool>(Style::kStyleIdlesOnKey));
    EXPECT_EQ(Props().Get<String>(Style::kStyleGuideKey), String());
    EXPECT_TRUE(HeroStyle().AddAnimatedValue(*other, idleValue));

    // An unloadable guide changes nothing.
    HeroStyle().RemoveAnimatedValue(*other);
    EXPECT_TRUE(HeroStyle().AddAnimatedValue(*other, idleValue));
    EXPECT_TRUE(HeroStyle().AddAnimatedValue(*other, guideValue));
    Set(Style::kStyleGuideKey, "missing");
    Set(Style::kStyleIdleKey, "calm");
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("Style::ProcessIdleVal Error, unable to open style guide: missing.style"));
}

}  // namespace
}  // namespace kestrune
