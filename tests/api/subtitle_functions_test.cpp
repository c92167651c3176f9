#include <gmock/gmock.h>

#include "anim/playback_controller.h"
#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "engine/engine_options.h"
#include "engine/periodic.h"
#include "language/language_database.h"
#include "language/language_db.h"
#include "language/subtitle.h"
#include "render/render_property_types.h"
#include "render/text/text_render_object.h"
#include "support/language_lines.h"
#include "support/render_assets.h"
#include "support/scene_fixture.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The game database has the line 42, "[a] Hi [b] there" of the Guide, without a voice, and the hidden line 7.
// The active scene "room.scene" has two text agents, Label and Sign. The scripts keep what the callbacks
// tell in the table `heard`, and a new subtitle shows on Label.
class SubtitleFunctions : public ScriptFixture {
protected:
    SubtitleFunctions() : ScriptFixture(GetScriptFunctionGroups()) {
        RegisterRenderTypes();
        RegisterLanguageTypes();
        InstallAgentHooks();
        LanguageDatabase english;
        AddLine(english, 42, "[a] Hi [b] there", "Guide");
        AddLine(english, 7, "Psst").mFlags.Set(LanguageRes::kHideSubtitles);
        WriteResource("english.langdb", english);
        LanguageDatabase::SetGameDatabase("english.langdb");

        AgentModules::FillDefaults(AgentModules::kText, Module(AgentModules::kText));
        Handle<PropertySet> label = CacheNew<PropertySet>("label.prop");
        label.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kText));
        label.GetObject()->Set(kTextFontKey,
                               mCache.CacheObject("test.font", std::make_unique<Font>(MakeFont())));
        mhRoom = CacheNew<Scene>("room.scene");
        mhRoom.GetObject()->mName = "room.scene";
        mhRoom.GetObject()->Activate();
        Run("AgentCreate('Label', 'label') AgentCreate('Sign', 'label')");
        Run("heard = {} "
            "function Hear(what) return function(id) table.insert(heard, what .. id) end end "
            "OnCreate = function(id) table.insert(heard, 'create' .. id) SubtitleBindDisplayAgent(id, "
            "'Label') end "
            "OnDestroy = Hear('destroy') OnBegin = Hear('begin') OnEnd = Hear('end') "
            "SubtitleSetCreateCallback('OnCreate') SubtitleSetDestroyCallback('OnDestroy') "
            "SubtitleSetBeginSequenceCallback('OnBegin') SubtitleSetEndSequenceCallback('OnEnd')");
        PropertySet::ProcessModifiedList();
    }
    ~SubtitleFunctions() override {
        Subtitle::DestroyAll();
        Subtitle::ClearCallbacks();
        mControllers.clear();
        Scene::RemoveAll();
        PlaybackController::CompleteAll();
        LanguageDatabase::Shutdown();
    }

    static PropertySet& Module(AgentModules::Slot slot) { return *AgentModules::GetHandle(slot).GetObject(); }

    // The line under a new controller as long as the line, playing unless told otherwise.
    Subtitle* Say(int id, bool play = true) {
        const Handle<LanguageResource> line(String(std::to_string(id)) + ".langres");
        Ptr<PlaybackController> controller = new PlaybackController();
        controller->SetLength(line.GetObject() ? line.GetObject()->GetLength() : 1.0f);
        mControllers.push_back(controller);
        if (play) controller->Play();
        return Subtitle::Create(line, *controller);
    }

    // The frame's steps that subtitles take part in.
    static void Frame(float seconds) {
        PlaybackController::UpdateAll(seconds, seconds);
        Periodic::CallAll();
    }

    static std::vector<String> Heard() { return Run("return table.concat(heard, ' ')"); }

    static RenderObject_Text& TextOf(std::string_view agent) {
        return *Agent::FindAgent(agent)->GetNode()->GetObject<RenderObject_Text>();
    }

    SceneModules mModules{mCache};
    Handle<Scene> mhRoom;
    std::vector<Ptr<PlaybackController>> mControllers;
};

TEST_F(SubtitleFunctions, ALineOutsideADialogIsReadThroughItsId) {
    Subtitle* subtitle = Say(42);
    ASSERT_TRUE(subtitle);
    const std::string id = std::to_string(subtitle->GetID());
    const std::pair<std::string, std::vector<String>> cases[] = {
        {"SubtitleGetText(" + id + ")", {"Hi  there"}},
        {"SubtitleGetTextComments(" + id + ")", {"a, b"}},
        {"SubtitleGetPrefix(" + id + ")", {"Guide"}},
        {"SubtitleGetDlgInstanceID(" + id + ")", {"nil"}},
        // No voice: the nine letters last as timed text, at least the minimum second.
        {"SubtitleGetLength(" + id + "), SubtitleGetContribution(" + id + ")", {"1", "1"}},
        {"SubtitleGetAgentName(" + id + ")", {""}},
        // An id that names no subtitle gives the defaults.
        {"SubtitleGetText(99), SubtitleGetTextComments(99), SubtitleGetPrefix(99)", {"", "", ""}},
        {"SubtitleGetDlgInstanceID(99), SubtitleGetLength(99), SubtitleGetContribution(99)",
         {"nil", "0", "0"}},
        {"SubtitleBindDisplayAgent(99, 'Sign')", {}},
    };
    for (const auto& [command, results] : cases) EXPECT_THAT(Run("return " + command), results) << command;

    // The create callback showed it on Label, paced by the subtitle's controller.
    EXPECT_EQ(subtitle->GetDisplayAgent(), Agent::FindAgent("Label"));
    EXPECT_EQ(TextOf("Label").mText, "Hi  there");
    EXPECT_EQ(TextOf("Label").GetPlaybackController(), subtitle->GetController().Get());
    // The contribution is the one that the line is heard and shown with.
    mControllers.back()->mFlags.Set(PlaybackController::kZeroContribution);
    EXPECT_THAT(Run("return SubtitleGetContribution(" + id + ")"), ElementsAre("0"));
}

TEST_F(SubtitleFunctions, SequencesRunWhileAnySubtitleIsActive) {
    const int first = Say(42)->GetID();
    // A controller advances from the frame after its first.
    Frame(0.5f);
    Frame(0.5f);
    const int second = Say(42)->GetID();
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Subtitle::GetActiveSequenceCount(), 2);
    // The first ends, then the second: the sequence ends with the last.
    Frame(0.5f);
    Frame(0.5f);
    Frame(0.1f);
    EXPECT_FALSE(Subtitle::FindByID(first));
    EXPECT_TRUE(Subtitle::FindByID(second));
    for (int frame = 0; frame < 4; ++frame) Frame(0.25f);
    EXPECT_FALSE(Subtitle::FindByID(second));
    const std::string a = std::to_string(first), b = std::to_string(second);
    EXPECT_THAT(Heard(), ElementsAre("create" + a + " begin" + a + " create" + b + " destroy" + a + " end" +
                                     b + " destroy" + b));
    // The ended subtitle let go of Label's text.
    EXPECT_EQ(TextOf("Label").GetPlaybackController(), nullptr);
    EXPECT_EQ(TextOf("Label").mText, "");

    // A hidden line is not told of and shows nothing; a sequence begins only once the controller plays.
    Run("heard = {}");
    Subtitle* hidden = Say(7);
    Subtitle* waiting = Say(42, false);
    EXPECT_THAT(Heard(), ElementsAre("create" + std::to_string(waiting->GetID())));
    EXPECT_EQ(Subtitle::GetActiveSequenceCount(), 0);
    mControllers.back()->Play();
    EXPECT_EQ(Subtitle::GetActiveSequenceCount(), 1);
    EXPECT_TRUE(hidden->IsHidden());

    // With subtitles switched off, none is told of, and one that a script binds all the same shows nothing.
    GameEngine::GetOptions().mbSubtitlesEnabled = false;
    Run("heard = {}");
    Subtitle* off = Say(42);
    EXPECT_TRUE(off->IsHidden());
    Run("SubtitleBindDisplayAgent(" + std::to_string(off->GetID()) + ", 'Sign')");
    GameEngine::GetOptions().mbSubtitlesEnabled = true;
    EXPECT_THAT(Heard(), ElementsAre(""));
    EXPECT_EQ(off->GetDisplayAgent(), Agent::FindAgent("Sign"));
    EXPECT_EQ(TextOf("Sign").mText, "");
    EXPECT_EQ(TextOf("Sign").GetPlaybackController(), nullptr);
}

TEST_F(SubtitleFunctions, SettingACallbackAgainKeepsOnlyTheLast) {
    Run("SubtitleSetCreateCallback('OnBegin') SubtitleSetCreateCallback('OnEnd')");
    EXPECT_EQ(Subtitle::GetCreateCallbacks().GetSize(), 1);
    const int id = Say(42)->GetID();
    EXPECT_THAT(Heard(), ElementsAre("end" + std::to_string(id) + " begin" + std::to_string(id)));
    // A name of no function gives a callback that does nothing.
    Run("heard = {} SubtitleSetCreateCallback('Nobody') SubtitleSetBeginSequenceCallback()");
    Say(42);
    EXPECT_THAT(Heard(), ElementsAre(""));
}

TEST_F(SubtitleFunctions, TheSubtitleNearestItsEndIsAdvanced) {
    Subtitle* longer = Say(42);
    mControllers.back()->SetLength(3.0f);
    Subtitle* shorter = Say(42);
    mControllers.back()->SetLength(2.0f);
    Subtitle* silent = Say(42);
    mControllers.back()->SetLength(1.5f);
    mControllers.back()->mContribution = 0.0f;
    // Of two as near their ends, the first.
    Subtitle* tied = Say(42);
    mControllers.back()->SetLength(2.0f);
    Frame(0.1f);
    Run("AdvanceActiveSubtitles()");
    EXPECT_FALSE(longer->IsAdvancingToEnd());
    EXPECT_TRUE(shorter->IsAdvancingToEnd());
    EXPECT_FALSE(silent->IsAdvancingToEnd());
    EXPECT_FALSE(tied->IsAdvancingToEnd());
    // It finishes at its next update, and is destroyed at the one after its controller completed.
    const int id = shorter->GetID();
    Frame(0.01f);
    Frame(0.01f);
    Frame(0.01f);
    EXPECT_FALSE(Subtitle::FindByID(id));
    EXPECT_TRUE(Subtitle::FindByID(longer->GetID()));

    Run("SubtitleAdvanceToEnd(" + std::to_string(longer->GetID()) + ") SubtitleAdvanceToEnd(99)");
    EXPECT_TRUE(longer->IsAdvancingToEnd());

    // A subtitle under a controller that has completed already goes at the next update.
    const int late = Subtitle::Create(Handle<LanguageResource>("42.langres"), *mControllers[1])->GetID();
    Frame(0.01f);
    EXPECT_FALSE(Subtitle::FindByID(late));
}

// The player's skip ends a line that a script paused once it plays again, and its end callbacks run once.
TEST_F(SubtitleFunctions, AnAdvancedLineThatIsPausedEndsOnceItPlaysAgain) {
    struct Ends {
        void End(PlaybackController&) { ++mCount; }
        int mCount = 0;
    } ends;
    const int id = Say(42)->GetID();
    const Ptr<PlaybackController> controller = mControllers.back();
    controller->mEndCallbacks.Add(MakeCallback(&ends, &Ends::End));
    Frame(0.25f);
    controller->Pause();
    Run("SubtitleAdvanceToEnd(" + std::to_string(id) + ")");
    for (int frame = 0; frame < 3; ++frame) Frame(0.25f);
    EXPECT_EQ(ends.mCount, 0);
    ASSERT_TRUE(Subtitle::FindByID(id));
    EXPECT_LT(controller->GetTime(), controller->mLength);
    controller->Play();
    for (int frame = 0; frame < 4; ++frame) Frame(0.01f);
    EXPECT_FALSE(Subtitle::FindByID(id));
    EXPECT_EQ(ends.mCount, 1);
}

TEST_F(SubtitleFunctions, DisplayAgentsTakeAndLetGoOfTheText) {
    Subtitle* subtitle = Say(42);
    const std::string id = std::to_string(subtitle->GetID());
    Run("SubtitleBindDisplayAgent(" + id + ", 'Sign')");
    EXPECT_EQ(TextOf("Label").GetPlaybackController(), nullptr);
    EXPECT_EQ(TextOf("Sign").GetPlaybackController(), subtitle->GetController().Get());
    EXPECT_EQ(TextOf("Sign").mText, "Hi  there");

    // Unbinding clears the agent's text controller, even for an agent that is not the display agent, and
    // keeps the display agent.
    TextOf("Label").SetPlaybackController(subtitle->GetController().Get());
    Run("SubtitleUnbindDisplayAgent(" + id + ", 'Label') SubtitleUnbindDisplayAgent(99, 'Sign')");
    EXPECT_EQ(TextOf("Label").GetPlaybackController(), nullptr);
    EXPECT_EQ(TextOf("Sign").GetPlaybackController(), subtitle->GetController().Get());
    Run("SubtitleUnbindDisplayAgent(" + id + ", 'Sign') SubtitleBindDisplayAgent(" + id + ", 'Nobody')");
    EXPECT_EQ(TextOf("Sign").GetPlaybackController(), nullptr);
    EXPECT_EQ(subtitle->GetDisplayAgent(), Agent::FindAgent("Sign"));
}

TEST_F(SubtitleFunctions, ASubtitleWhoseLineHasEndedShowsNothing) {
    // Made under a controller that has completed already: the create callback binds Label.
    Ptr<PlaybackController> ended = new PlaybackController();
    mControllers.push_back(ended);
    ended->SetLength(1.0f);
    ended->Complete();
    ASSERT_TRUE(Subtitle::Create(Handle<LanguageResource>("42.langres"), *ended));
    Frame(0.1f);
    EXPECT_TRUE(Subtitle::GetAll().IsEmpty());
    EXPECT_EQ(TextOf("Label").mText, "");

    // Bound by a script between the end of its line and its going. The end took its text down from Label,
    // which it had been unbound from.
    const int id = Say(42)->GetID();
    Run("SubtitleUnbindDisplayAgent(" + std::to_string(id) + ", 'Label')");
    EXPECT_EQ(TextOf("Label").mText, "Hi  there");
    for (int frame = 0; frame < 4; ++frame) Frame(0.5f);
    PlaybackController::UpdateAll(0.5f, 0.5f);
    ASSERT_TRUE(Subtitle::FindByID(id));
    EXPECT_EQ(TextOf("Label").mText, "");
    Run("SubtitleBindDisplayAgent(" + std::to_string(id) + ", 'Sign')");
    Periodic::CallAll();
    EXPECT_FALSE(Subtitle::FindByID(id));
    EXPECT_EQ(TextOf("Sign").mText, "");
}

TEST_F(SubtitleFunctions, ALineThatEndsInAnotherLanguageTakesItsTextDown) {
    const int id = Say(42)->GetID();
    EXPECT_EQ(TextOf("Label").mText, "Hi  there");
    LanguageDatabase german;
    AddLine(german, 42, "Hallo", "Guide");
    WriteResource("german.langdb", german);
    LanguageDatabase::SetGameDatabase("german.langdb");
    for (int frame = 0; frame < 8; ++frame) Frame(0.5f);
    EXPECT_FALSE(Subtitle::FindByID(id));
    EXPECT_EQ(TextOf("Label").mText, "");
}

// The line that a bound agent is to show may load then, and the load may run the loading call, whose script
// may remove the agent.
TEST_F(SubtitleFunctions, ALineWhoseLoadRemovesTheAgentShowsOnNone) {
    const std::string id = std::to_string(Say(42)->GetID());
    LanguageDatabase german;
    AddLine(german, 42, "Hallo", "Guide");
    WriteResource("german.langdb", german);
    LanguageDatabase::SetGameDatabase("german.langdb");
    const LoadingCallScope loading(mCache, "SceneRemoveAll() removed = true");
    EXPECT_THAT(Run("SubtitleBindDisplayAgent(" + id + ", 'Sign') return removed"), ElementsAre("true"));
    EXPECT_FALSE(Agent::FindAgent("Sign"));
}

// A begin callback may kill the line's controller, which the subtitle then lets go of, and remove every
// scene, which deletes the controllers that nothing holds: the play that began the sequence ends in a
// controller that is still there.
TEST_F(SubtitleFunctions, ABeginCallbackMayKillTheLineAndRemoveEveryScene) {
    Run("OnBegin = function(id) ControllerKill(ControllerFind('Line')) SceneRemoveAll() "
        "table.insert(heard, 'begin' .. id) end SubtitleSetBeginSequenceCallback('OnBegin')");
    Ptr<PlaybackController> controller = new PlaybackController();
    controller->SetName("Line");
    controller->SetLength(1.0f);
    const std::string id =
        std::to_string(Subtitle::Create(Handle<LanguageResource>("42.langres"), *controller)->GetID());
    controller = nullptr;
    Run("ControllerPlay(ControllerFind('Line'))");
    EXPECT_THAT(Heard(), ElementsAre("create" + id + " begin" + id));
    EXPECT_FALSE(Agent::FindAgent("Label"));
    // Nothing holds it on once the play is over.
    PlaybackController::DeleteUnreferenced();
    EXPECT_THAT(Run("return ControllerFind('Line')"), ElementsAre("nil"));
}

TEST_F(SubtitleFunctions, AnOpenedSceneStartsWithoutSequences) {
    Say(42);
    Say(42);
    Subtitle::ResetSequences();
    EXPECT_EQ(Subtitle::GetActiveSequenceCount(), 0);
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("Warning, subtitle sequence description is active at time of reset\n"));
    const std::size_t length = mConsole.GetText().size();
    Subtitle::ResetSequences();
    EXPECT_EQ(mConsole.GetText().size(), length);
    // The reset subtitles end without ending a sequence.
    Frame(2.0f);
    Frame(0.1f);
    EXPECT_THAT(Heard()[0], testing::Not(HasSubstr("end")));
}

}  // namespace
}  // namespace kestrune
