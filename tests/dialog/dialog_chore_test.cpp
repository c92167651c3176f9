#include "acting/palette_class_status.h"
#include "acting/style_guide.h"
#include "anim/animation.h"
#include "chore/chore_fixture.h"
#include "dialog/dialog_manager.h"
#include "dialog/dialog_resource.h"
#include "engine/periodic.h"
#include "language/subtitle.h"
#include "support/language_lines.h"

namespace kestrune {
namespace {

// The solo item Speak plays an exchange whose chore keys the mood of A and says line 1 for A; the dialog
// manager plays A's part on B.
class DialogChoreTest : public ChoreFixture {
protected:
    DialogChoreTest() {
        RegisterLogicTypes();
        RegisterDialogTypes();
        DialogManager::Initialize();
        LanguageDatabase english;
        AddLine(english, 1, "Hello there.");
        WriteResource("english.langdb", english);
        LanguageDatabase::SetGameDatabase("english.langdb");

        Chore& chore = MakeChore("speech.chore", 2.0f);
        KeyMood(chore, "A", 0.0f, 1.0f, 1.0f);
        const int lineIndex = chore.AddResource("1.langres", 0);
        chore.GetAgent(chore.AddAgent("A"))->AddResourceIndex(lineIndex);
        ChoreResource& line = *chore.GetResource(lineIndex);
        line.mResLength = 1.0f;
        line.EnsureControlCurves();
        line.AddBlock(0.0f, 0.0f, 2, 0.0f, 0.0f, -1.0f, true, 1.0f);

        mhTalk = mCache.CacheObject("talk.dlg", std::make_unique<DialogResource>());
        DialogResource& talk = *mhTalk.GetObject();
        talk.SetName("talk.dlg");
        talk.AddExchange(talk.AddSoloItem("Speak"), "speech").mhChore = Handle<Chore>("speech.chore");
    }
    ~DialogChoreTest() override {
        DialogManager::Shutdown();
        Subtitle::DestroyAll();
        LanguageDatabase::Shutdown();
    }

    static void Step() {
        Frame(0.25f);
        DialogManager::Update();
        Periodic::CallAll();
    }

    Handle<DialogResource> mhTalk;
};

TEST_F(DialogChoreTest, AnExchangePlaysItsChoreOnTheRemappedAgentsAndEndsWithIt) {
    Map<String, String> remap;
    remap[String("A")] = String("B");
    DialogManager::Get().SetChoreAgentRemap(remap);
    const int id = DialogManager::Get().RunDialog(mhTalk, "speak", "");
    ASSERT_GT(id, 0);
    for (int step = 0; step < 4; ++step) Step();
    EXPECT_EQ(MoodOf("A"), 0.0f);
    EXPECT_GT(MoodOf("B"), 0.0f);
    ASSERT_FALSE(Subtitle::GetAll().IsEmpty());
    // The line that the chore speaks is a subtitle of the conversation.
    EXPECT_EQ(Subtitle::GetAll().GetTail()->GetDialogInstanceID(), id);
    for (int step = 0; step < 20 && DialogManager::Get().FindInstance(id); ++step) Step();
    EXPECT_FALSE(DialogManager::Get().FindInstance(id));
}

TEST_F(DialogChoreTest, TheIdlesThatAConversationStartsEndWithIt) {
    RegisterActingTypes();
    ActingPaletteClass::InitializeStatuses();
    auto calm = std::make_unique<Animation>();
    calm->mLength = 2.0f;
    mCache.CacheObject("calm.anm", std::move(calm));
    AnimOrChore idle;
    idle.SetByName("calm.anm");

    const int id = DialogManager::Get().RunDialog(mhTalk, "speak", "");
    Step();
    ASSERT_TRUE(DialogManager::Get().FindInstance(id));
    ASSERT_TRUE(ActingPaletteClass::PlayIdle("A", idle, id));
    ASSERT_TRUE(ActingPaletteClass::PlayIdle("C", idle, -1));
    for (int step = 0; step < 20 && DialogManager::Get().FindInstance(id); ++step) Step();
    ASSERT_FALSE(DialogManager::Get().FindInstance(id));
    ActingPaletteClass::PaletteClassStatus* status = nullptr;
    EXPECT_FALSE(ActingPaletteClass::GetCurrentStatus("A", status));
    EXPECT_TRUE(ActingPaletteClass::GetCurrentStatus("C", status));
    ActingPaletteClass::ShutdownStatuses();
}

}  // namespace
}  // namespace kestrune
