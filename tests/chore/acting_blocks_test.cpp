#include "acting/style_guide.h"
#include "chore/acting_command.h"
#include "chore_fixture.h"
#include "support/console_capture.h"
#include "support/language_lines.h"

namespace kestrune {
namespace {

using Context = Chore::ActingCommandSequence::Context;

// The game's lines: 42 has two commands among its words, 7 is nothing but a command, 9 holds blanks in
// braces.
class ActingBlocksTest : public ChoreFixture {
protected:
    ActingBlocksTest() {
        RegisterActingTypes();
        LanguageDatabase english;
        AddLine(english, 42, "Hello{look at B}, you{ stop } there", "ann");
        AddLine(english, 7, "{pause 2}", "ann");
        AddLine(english, 9, "Hm {   } [sighs] yes", "ann");
        WriteResource("english.langdb", english);
        LanguageDatabase::SetGameDatabase("english.langdb");
        mLine42.mResName = "42";
        mLine7.mResName = "7";
        mLine9.mResName = "9";
    }

    static Chore::AgentBlock Record(const char* agent, ChoreResource& resource, float start, float end) {
        Chore::AgentBlock record{agent, &resource, {}};
        record.mBlock.mStartTime = start;
        record.mBlock.mEndTime = end;
        return record;
    }

    ChoreResource mLine42, mLine7, mLine9;
};

TEST_F(ActingBlocksTest, CommandsTakeTheirPlaceInTheSpokenTextOfTheirOwnBlock) {
    // "Hello, you there" shows 16 characters; the commands stand at 5 and 10 of them.
    const std::vector<Chore::AgentBlock> records = {Record("A", mLine42, 0, 16), Record("A", mLine42, 20, 36),
                                                    Record("A", mLine7, 40, 41), Record("A", mLine9, 50, 51)};
    Chore::ActingCommandSequence sequence;
    Chore::ExtractActingCommands(records, sequence);
    ASSERT_EQ(sequence.mContexts.size(), 5u);
    const struct {
        float mPosition;
        float mTime;
        int mRecord;
        int mType;
    } kWanted[] = {{5.0f / 16, 5, 0, Context::eStart},
                   {10.0f / 16, 10, 0, Context::eStop},
                   {5.0f / 16, 25, 1, Context::eStart},
                   {10.0f / 16, 30, 1, Context::eStop},
                   {0, 40, 2, Context::ePause}};
    for (std::size_t i = 0; i < std::size(kWanted); ++i) {
        const Context& context = sequence.mContexts[i];
        EXPECT_FLOAT_EQ(context.mLinePosition, kWanted[i].mPosition) << i;
        EXPECT_FLOAT_EQ(context.mTime, kWanted[i].mTime) << i;
        EXPECT_EQ(context.mRecordIndex, kWanted[i].mRecord) << i;
        EXPECT_EQ(context.mCommandType, kWanted[i].mType) << i;
        EXPECT_EQ(context.mActor, "ann") << i;
    }
    EXPECT_EQ(sequence.mContexts[4].mArguments.at("pausetime"), "2");

    // A bare stop ends the look before it.
    sequence.ResolveStopScopes();
    EXPECT_EQ(sequence.mContexts[1].mCommandTarget, Context::eLooking);
}

// Ids and arguments past what an int holds stop at its bound, where they were cut to an int: a block so named
// named another line.
TEST_F(ActingBlocksTest, NumbersPastAnIntStopAtItsBound) {
    ChoreResource far;
    far.mResName = "4294967303";  // 2^32 + 7.
    const ConsoleCapture console;
    Chore::ActingCommandSequence sequence;
    Chore::ExtractActingCommands({Record("A", far, 0, 1)}, sequence);
    EXPECT_TRUE(sequence.mContexts.empty());
    EXPECT_THAT(console.GetText(),
                testing::HasSubstr("unable to locate language resource with id: 2147483647"));

    Context context;
    for (const auto& [text, value] :
         {std::pair{"4294967303", 2147483647}, {"-4294967303", -2147483647 - 1}, {"12 and more", 12}}) {
        context.mArguments["n"] = text;
        int read = 0;
        EXPECT_TRUE(context.GetIntArgument("n", read));
        EXPECT_EQ(read, value) << text;
    }
}

// A loading display that flushes the cache, run by the loads that parsing a command makes, leaves the lines
// still to be read in place.
TEST_F(ActingBlocksTest, TheLinesStayWhileALoadFlushesTheCache) {
    static bool flushing = false;
    mCache.GetProgressListeners().Add(MakeCallback(+[](int) {
        if (std::exchange(flushing, true)) return;
        GetObjectCache().UnloadAllUnloadable();
        flushing = false;
    }));
    Chore::ActingCommandSequence sequence;
    Chore::ExtractActingCommands({Record("A", mLine7, 0, 1), Record("A", mLine42, 10, 26)}, sequence);
    mCache.GetProgressListeners().Clear();
    ASSERT_EQ(sequence.mContexts.size(), 3u);
    EXPECT_EQ(sequence.mContexts[0].mArguments.at("pausetime"), "2");
    EXPECT_EQ(sequence.mContexts[2].mRecordIndex, 1);
    EXPECT_FLOAT_EQ(sequence.mContexts[2].mTime, 20);
}

// A loading display that reads the game's lines again, run by the loads that parsing a command makes, leaves
// the lines still to be read as they were read.
TEST_F(ActingBlocksTest, TheLinesReadAgainWhileACommandLoadsAreTheOnesRead) {
    ASSERT_TRUE(LanguageDatabase::GetGameDatabase().GetObject());
    static bool reading = false;
    mCache.GetProgressListeners().Add(MakeCallback(+[](int) {
        if (std::exchange(reading, true)) return;
        (void)Handle<LanguageDatabase>("english.langdb").Revert();
    }));
    Chore::ActingCommandSequence sequence;
    Chore::ExtractActingCommands({Record("A", mLine7, 0, 1), Record("A", mLine42, 10, 26)}, sequence);
    mCache.GetProgressListeners().Clear();
    EXPECT_TRUE(reading);
    reading = false;
    ASSERT_EQ(sequence.mContexts.size(), 3u);
    EXPECT_EQ(sequence.mContexts[2].mRecordIndex, 1);
    EXPECT_FLOAT_EQ(sequence.mContexts[2].mTime, 20);
}

TEST_F(ActingBlocksTest, BlocksOfOneAgentMergeAndContextsKeepTheirTimeOrder) {
    const std::vector<Chore::AgentBlock> records = {Record("A", mLine42, 0, 3), Record("A", mLine42, 1, 2),
                                                    Record("A", mLine42, 2.4f, 4),
                                                    Record("B", mLine7, 4.1f, 5)};
    std::vector<Chore::AgentBlock> merged;
    Chore::MergeAgentBlocks(records, merged, 0.5f);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].mBlock.mEndTime, 4.0f);
    EXPECT_EQ(merged[1].mAgentName, "B");

    Chore::ActingCommandSequence sequence;
    for (const auto& [time, actor] : {std::pair{2.0f, "first"}, {1.0f, "early"}, {2.0f, "second"}}) {
        Context context;
        context.mTime = time;
        context.mActor = actor;
        sequence.InsertByTime(context);
    }
    std::vector<String> order;
    for (const Context& context : sequence.mContexts) order.push_back(context.mActor);
    EXPECT_EQ(order, (std::vector<String>{"early", "first", "second"}));
    Chore::ActingCommandSequence found;
    const String actor = "FIRST";
    sequence.FindContexts(found, nullptr, nullptr, &actor);
    ASSERT_EQ(found.mContexts.size(), 1u);
}

// The blocks of one agent's enabled resources of one kind, or of all, in the order of their starts.
TEST_F(ActingBlocksTest, AChoresBlocksAreCollectedByAgentAndKindInTheOrderOfTheirStarts) {
    Chore& chore = MakeChore("talk.chore", 10.0f);
    const struct {
        const char* mAgent;
        const char* mName;
        float mStart;
        bool mEnabled;
    } kResources[] = {{"Ann", "1.langres", 4.0f, true},
                      {"Ann", "wave.anm", 1.0f, true},
                      {"Bea", "2.langres", 2.0f, true},
                      {"Ann", "3.langres", 0.5f, false}};
    for (const auto& entry : kResources) {
        const int index = chore.AddResource(entry.mName, 0);
        chore.GetAgent(chore.AddAgent(entry.mAgent))->AddResourceIndex(index);
        ChoreResource& resource = *chore.GetResource(index);
        resource.mResLength = 1.0f;
        resource.AddBlock(entry.mStart, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f);
        resource.SetEnabled(entry.mEnabled);
    }
    const auto collect = [&](const char* agent, const char* extension) {
        std::vector<String> names;
        std::vector<Chore::AgentBlock> blocks;
        chore.CollectAgentBlocks(blocks, agent, extension);
        for (const auto& block : blocks) names.push_back(block.mAgentName + " " + block.mpResource->mResName);
        return names;
    };
    EXPECT_EQ(collect("", ""), (std::vector<String>{"Ann wave.anm", "Bea 2.langres", "Ann 1.langres"}));
    EXPECT_EQ(collect("", "LANGRES"), (std::vector<String>{"Bea 2.langres", "Ann 1.langres"}));
    EXPECT_EQ(collect("ann", ""), (std::vector<String>{"Ann wave.anm", "Ann 1.langres"}));
    EXPECT_TRUE(collect("Cid", "").empty());
}

// Each key of an agent's style idles is a context of its palette class without its parenthesised part, in
// time order across the agents; an agent that no actor plays has none.
TEST_F(ActingBlocksTest, StyleIdleKeysBecomeContextsOfTheirPaletteClasses) {
    Chore& chore = MakeChore("idle.chore", 10.0f);
    for (const char* name : {"Ann", "Bea", "Cid"}) {
        ChoreAgent& agent = *chore.GetAgent(chore.AddAgent(name));
        if (std::string_view(name) != "Cid") agent.mAABinding.mActorName = Symbol(name);
        auto idles = std::make_unique<KeyframedValue<String>>();
        idles->mName = Symbol("Style Idle");
        idles->SetValue(name[0] == 'A' ? 1.0f : 0.5f, String(name) + " calm(slow)");
        idles->SetValue(name[0] == 'A' ? 3.0f : 2.0f, String(name) + " angry");
        agent.GetAgentResource(true)->mControlAnimation.AddValue(std::move(idles));
    }
    Chore::ActingCommandSequence sequence;
    sequence.mContexts.emplace_back();
    chore.GetStyleIdleContexts(sequence);
    std::vector<std::pair<float, String>> contexts;
    for (const Context& context : sequence.mContexts)
        contexts.emplace_back(context.mTime, context.mArguments.at("palclass"));
    EXPECT_EQ(contexts,
              (std::vector<std::pair<float, String>>{
                  {0.5f, "Bea calm"}, {1.0f, "Ann calm"}, {2.0f, "Bea angry"}, {3.0f, "Ann angry"}}));
}

TEST_F(ActingBlocksTest, ASilentLineLastsAsItsCommandSays) {
    const struct {
        const char* mText;
        float mLength;
    } kCases[] = {
        {"{s 2.5}", 2.5f},
        {"[quietly] Hm. {s 4} {s 9}", 4.0f},
        // No length, no length above 0, or no silent line: the line is timed by its letters.
        {"{s}", -1.0f},
        {"{s 0}", -1.0f},
        {"{pause 3}", -1.0f},
    };
    for (const auto& c : kCases) {
        LanguageResource line;
        line.mText = c.mText;
        LanguageResource plain;
        plain.mText = String(c.mText).StripBracketedText();
        EXPECT_FLOAT_EQ(line.GetLength(), c.mLength > 0.0f ? c.mLength : plain.GetLength()) << c.mText;
    }
}

}  // namespace
}  // namespace kestrune
