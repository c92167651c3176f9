#include "chore/acting_command.h"
#include "acting/actor_agent_mapper.h"
#include "acting/procedural_look_at.h"
#include "acting/style_guide.h"
#include "acting/style_guide_mapper.h"
#include "api/script_groups.h"
#include "chore/style_guide_ref.h"
#include "engine/engine_state.h"
#include "script/script_manager.h"
#include "support/scene_fixture.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using Context = Chore::ActingCommandSequence::Context;
using Arguments = std::map<String, String>;

// The actor "guide" plays the agent Label; the agents Ann Lee and Towards exist; guide.style has the classes
// "Angry", "Deeply Sad" and "Infuriated".
class ActingCommands : public MetaFixture {
protected:
    ActingCommands() {
        RegisterResourceTypes();
        RegisterPropertyTypes();
        RegisterActingTypes();
        EngineState& state = GameEngine::CreateState();
        mpCache = &state.mObjCacheMgr;
        state.mhPreferences = mpCache->CacheObject("prefs.prop", std::make_unique<PropertySet>());
        state.mhPreferences.GetObject()->Set(ActorAgentMapper::kMapPreferenceKey, String("cast.aam"));
        state.mhPreferences.GetObject()->Set(Symbol("Style Guide Override Map"), String("none.sgm"));
        auto map = std::make_unique<ActorAgentMapper>();
        map->mActorAgentMap.Set(Symbol("guide"), String("Label"));
        mpCache->CacheObject("cast.aam", std::move(map));
        auto guide = std::make_unique<StyleGuide>();
        for (const char* name : {"Angry", "Deeply Sad", "Infuriated"})
            guide->AddPaletteClass(true).mName = name;
        mpCache->CacheObject("guide.style", std::move(guide));
        mModules.emplace(*mpCache);
        mScene.mName = "room.scene";
        mScene.Activate();
        for (const char* name : {"Ann Lee", "Towards"})
            mScene.CreateAgent(name, mModules->mhPlain, {}, {}, true);
    }
    ~ActingCommands() override {
        mModules.reset();
        GameEngine::DestroyState();
    }

    static Context Parse(const String& text, const String& actor = "guide") { return Context(text, actor); }
    static Arguments ArgumentsOf(const Context& context) {
        return Arguments(context.mArguments.begin(), context.mArguments.end());
    }

    ObjCacheMgr* mpCache = nullptr;
    std::optional<SceneModules> mModules;
    Scene mScene;
};

TEST_F(ActingCommands, CommandsAreParsedIntoTheirKindTargetAndArguments) {
    const struct {
        const char* mText;
        bool mValid;
        int mType;
        int mTarget;
        Arguments mArguments;
    } kCases[] = {
        {"look at guide", true, Context::eStart, Context::eLooking, {{"looktarget", "GUIDE"}}},
        {"looking Ann Lee", true, Context::eStart, Context::eLooking, {{"looktarget", "Ann Lee"}}},
        {"look cam", true, Context::eStart, Context::eLooking, {{"looktarget", "cam"}}},
        {"stop", true, Context::eStop, Context::eBoth, {}},
        {"stop look", true, Context::eStop, Context::eLooking, {}},
        {"stop, acting", true, Context::eStop, Context::eActing, {}},
        {"pause 1.5", true, Context::ePause, Context::eBoth, {{"pausetime", "1.5"}}},
        {"pause", true, Context::ePause, Context::eBoth, {}},
        {"Pause 1.5", false, Context::eStart, Context::eBoth, {}},
        {"immediately", true, Context::ePause, Context::eBoth, {{"pausetime", "0"}}},
        {"s 2", true, Context::eSilentLine, Context::eBoth, {{"linelength", "2"}}},
        {"s 3rd", true, Context::eSilentLine, Context::eBoth, {{"linelength", "3rd"}}},
        {"angry", true, Context::eStart, Context::eActing, {{"palclass", "Angry"}}},
        {"very ANGRY",
         true,
         Context::eStart,
         Context::eActing,
         {{"natlangmod", "very"}, {"palclass", "Angry"}}},
        {"very cross", false, Context::eStart, Context::eBoth, {{"natlangmod", "very"}}},
        {"act deeply sad", true, Context::eStart, Context::eActing, {{"palclass", "Deeply Sad"}}},
        {"act very deeply sad",
         true,
         Context::eStart,
         Context::eActing,
         {{"natlangmod", "very"}, {"palclass", "Deeply Sad"}}},
        {"infuriated", true, Context::eStart, Context::eActing, {{"palclass", "Infuriated"}}},
        // An agent's name wins over a keyword.
        {"look towards", true, Context::eStart, Context::eLooking, {{"looktarget", "towards"}}},
        {"angry and then some", true, Context::eStart, Context::eActing, {{"palclass", "Angry"}}},
    };
    for (const auto& c : kCases) {
        const Context context = Parse(c.mText);
        EXPECT_EQ(context.mbValid, c.mValid) << c.mText;
        EXPECT_EQ(context.mCommandType, c.mType) << c.mText;
        EXPECT_EQ(context.mCommandTarget, c.mTarget) << c.mText;
        EXPECT_EQ(ArgumentsOf(context), c.mArguments) << c.mText;
    }
    // Without an actor there are no palette classes; an actor word names the actor.
    EXPECT_FALSE(Parse("angry", "").mbValid);
    EXPECT_EQ(Parse("guide look at Ann Lee", "").mActor, "GUIDE");
}

TEST_F(ActingCommands, NumbersAreDecimalAndLongCommandsAreCut) {
    for (const char* text : {"s inf", "s nan", "s 0x10", "s 0.000"})
        EXPECT_FALSE(Parse(text).mArguments.contains("linelength")) << text;
    EXPECT_TRUE(Parse("s 0").mArguments.contains("linelength"));
    float seconds = 0.0f;
    EXPECT_TRUE(Parse("pause 2.5e1").GetFloatArgument("pausetime", seconds));
    EXPECT_EQ(seconds, 25.0f);
    EXPECT_FALSE(Parse("pause").GetFloatArgument("pausetime", seconds));

    const String padded = String(std::string(600, ' ')).append("stop");
    EXPECT_FALSE(Parse(padded).mbValid);
    const String cut = String("stop").append(std::string(600, ','));
    EXPECT_TRUE(Parse(cut).mbValid);
}

TEST_F(ActingCommands, AStopMatchesTheStartThatItEnds) {
    const Context start = Parse("angry");
    EXPECT_TRUE(Parse("stop").Matches(start));
    EXPECT_TRUE(start.Matches(Parse("stop")));
    EXPECT_FALSE(Parse("stop infuriated").Matches(start));
    EXPECT_FALSE(Parse("stop look").Matches(start));
    EXPECT_FALSE(Parse("stop", "someone").Matches(start));
    EXPECT_TRUE(Parse("pause").Matches(start));
}

// A palette class is named by the actor's guide or its replacement, and the map of the replacements loads
// while the guide is in hand where the preference names another map than the classification loaded; the load
// runs the loading call, whose script may read the guide again: the class is named by the guide that was
// read.
TEST_F(ActingCommands, APaletteClassIsNamedByTheGuideThatTheLoadingCallReadsAgain) {
    StyleGuide guide;
    guide.AddPaletteClass(true).mName = "Calm";
    mGame.Write("actor.style", WriteStreamFile(RefTo(guide)));
    for (const char* name : {"first.sgm", "second.sgm"})
        mGame.Write(name, WriteStreamFile(RefTo(StyleGuideMapper())));
    GameEngine::GetPreferenceSet()->Set(StyleGuideMapper::kMapPreferenceKey, String("first.sgm"));
    ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
    ScriptManager::Init();
    {
        const LoadingCallScope loading(
            *mpCache,
            "PropertySet(GetPreferences(), 'Style Guide Override Map', 'second.sgm') "
            "reverted = Revert('actor.style') or reverted",
            LoadingCallScope::kAtEveryLoad);
        EXPECT_EQ(ArgumentsOf(Parse("calm", "actor")), (Arguments{{"palclass", "Calm"}}));
        EXPECT_TRUE(Handle<StyleGuideMapper>("second.sgm").IsLoaded());
        EXPECT_THAT(ScriptManager::ExecuteCommand("return reverted"), testing::ElementsAre("true"));
    }
    ScriptManager::Shutdown();
}

// The look commands of the actor "guide", in whatever case a command names it, become look-ats on the chore
// agent of its agent Label: a look lasts until the actor's next command, looks at two targets cross-fade, and
// each takes its target's node. A target that is an actor, "host" here, is its agent.
TEST_F(ActingCommands, AnActorsLookCommandsBecomeLookAtsOnItsAgent) {
    RegisterAnimationTypes();
    RegisterChoreTypes();
    Handle<ActorAgentMapper>("cast.aam").GetObject()->mActorAgentMap.Set(Symbol("host"), String("Towards"));
    Agent& ann = *Agent::FindAgent("Ann Lee");
    ann.GetProps()->Set(kLookAtTargetNodeName, String("eyes"));
    ann.GetProps()->Set(kLookAtTargetNodeOffset, Vector3{0, 1, 0});
    GameEngine::GetPreferenceSet()->Set(Symbol("Procedural Look At Base Priority"), 5);
    Chore chore;
    chore.mLength = 10.0f;
    ChoreAgent& label = *chore.GetAgent(chore.AddAgent("Label"));
    auto guide = std::make_unique<StyleGuide>();
    (*chore.GetStyleGuideRefs())["Label"].SetStyleGuide(
        mpCache->CacheObject("looks.style", std::move(guide)));

    Chore::ActingCommandSequence sequence;
    const std::pair<const char*, float> commands[] = {
        {"look at Ann Lee", 1.0f}, {"guide look at host", 3.0f}, {"stop look", 6.0f}, {"look at cam", 8.0f}};
    for (const auto& [text, time] : commands) {
        Context context = Parse(text);
        context.mTime = time;
        sequence.InsertByTime(context);
    }
    Context other = Parse("look at Towards", "someone");
    other.mTime = 2.0f;
    sequence.InsertByTime(other);
    chore.AutoActLookAts(sequence, "guide");

    struct Placed {
        float mStart, mEnd;
        String mTarget, mNode;
        Vector3 mOffset;
        int mPriority;
    };
    std::vector<Placed> placed;
    for (const int index : label.mResources) {
        const ChoreResource& look = *chore.GetResource(index);
        if (look.mResName.empty() || look.mBlocks.GetSize() != 1 ||
            look.mAAStatus != ChoreResource::eAAGenerated)
            continue;
        const PropertySet& keys = look.mResourceProperties;
        placed.push_back({look.mBlocks[0].mStartTime, look.mBlocks[0].mEndTime,
                          keys.Get<String>(Procedural_LookAt::kTargetAgentKey),
                          keys.Get<String>(Procedural_LookAt::kTargetAgentNodeKey),
                          keys.Get<Vector3>(Procedural_LookAt::kTargetAgentNodeOffsetKey), look.mPriority});
    }
    // Ann Lee's look runs into the next by twice the fade time; Towards has no "LookHere" node; the camera,
    // which is no agent, gets the default head look; each look of the walk raises the priority.
    const std::vector<Placed> expected{{1.0f, 4.2f, "Ann Lee", "eyes", {0, 1, 0}, 305},
                                       {3.0f, 6.0f, "Towards", "", {}, 315},
                                       {8.0f, 10.0f, "cam", "LookHere", {}, 325}};
    ASSERT_EQ(placed.size(), expected.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_NEAR(placed[i].mStart, expected[i].mStart, 1e-4f) << i;
        EXPECT_NEAR(placed[i].mEnd, expected[i].mEnd, 1e-4f) << i;
        EXPECT_EQ(placed[i].mTarget, expected[i].mTarget) << i;
        EXPECT_EQ(placed[i].mNode, expected[i].mNode) << i;
        EXPECT_EQ(placed[i].mOffset, expected[i].mOffset) << i;
        EXPECT_EQ(placed[i].mPriority, expected[i].mPriority) << i;
    }
}

}  // namespace
}  // namespace kestrune
