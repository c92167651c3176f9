#include "acting/procedural_eyes.h"
#include "acting/procedural_look_at.h"
#include "chore_fixture.h"
#include "support/byte_writer.h"
#include "support/stream_files.h"

namespace kestrune {
namespace {

class ChoreFileTest : public ChoreFixture {
protected:
    static ByteWriter EmptyAnimation(UInt64 name = 0) {
        ByteWriter animation;
        animation.I32(1).U32(0).U64(name).U32(0).F32(0.0f);
        animation.Block(ByteWriter().I32(0).I32(0));
        return animation;
    }

    // A resource's own settings carry the flag 0x4.
    static ByteWriter EmptyProperties(std::uint32_t flags = 0) {
        PropertySet empty;
        empty.mPropertyFlags.Set(flags);
        return ByteWriter().Raw(WriteBody(RefTo(empty)));
    }

    // A chore "hand.chore" of length 3 with one agent resource and one agent "Ann" that plays it.
    static ByteWriter HandMadeChore(int resourceCount, int agentResourceIndex) {
        ByteWriter body;
        body.Block(ByteWriter().Text("hand.chore")).Bool(false).F32(3.0f).I32(resourceCount).I32(1);
        body.Block(EmptyProperties())
            .Bool(false)
            .Bool(true)
            .Block(ByteWriter().Text("room.scene"))
            .Bool(false)
            .I32(0);
        // The resource
        body.I32(1).Block(ByteWriter().Text("Ann")).F32(2.0f).I32(5).U32(0x8).Block(ByteWriter().Text(""));
        body.Block(ByteWriter().Text("")).Block(EmptyAnimation());
        body.Block(ByteWriter().I32(1).F32(0.5f).F32(1.5f).Bool(true).F32(2.0f));
        for (const bool flag : {false, false, true, true, true, true, false, false}) body.Bool(flag);
        body.Block(EmptyProperties(0x4)).Block(ByteWriter().I32(1).Text("arms").F32(0.5f)).I32(0);
        // The agent
        body.Block(ByteWriter().Text("Ann")).U32(0x1).Block(ByteWriter().I32(1).I32(agentResourceIndex));
        ByteWriter attachment;
        attachment.Bool(true).Block(ByteWriter().Text("B")).Block(ByteWriter().Text("head"));
        attachment.F32(1.0f).F32(2.0f).F32(3.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f).Bool(false).Bool(
            true);
        body.Block(attachment).Block(ByteWriter().U64(0).U32(0).U64(0).U32(0));
        return body;
    }
};

TEST_F(ChoreFileTest, AHandMadeChoreReadsAndIsWrittenAsItWasRead) {
    const ByteWriter body = HandMadeChore(1, 0);
    Chore chore;
    ASSERT_TRUE(ReadBody(chore, body));
    EXPECT_EQ(chore.mName, "hand.chore");
    EXPECT_EQ(chore.mLength, 3.0f);
    ASSERT_EQ(chore.GetNumResources(), 1);
    ASSERT_EQ(chore.GetNumAgents(), 1);
    const ChoreResource& resource = *chore.GetResource(0);
    EXPECT_EQ(resource.GetChore(), &chore);
    EXPECT_EQ(resource.mPriority, 5);
    EXPECT_TRUE(resource.mbIsAgentResource);
    EXPECT_TRUE(resource.mhObject.IsEmpty());
    ASSERT_EQ(resource.mBlocks.GetSize(), 1);
    EXPECT_EQ(resource.mBlocks[0], (ChoreResource::Block{0.5f, 1.5f, true, 2.0f, false}));
    EXPECT_EQ(resource.mResourceGroupInclude.at("arms"), 0.5f);
    const ChoreAgent& agent = *chore.GetAgent(0);
    EXPECT_EQ(agent.GetChore(), &chore);
    EXPECT_EQ(agent.mAttachment.mAttachToNode, "head");
    EXPECT_EQ(agent.mAttachment.mAttachPos, (Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_FALSE(agent.mAttachment.mbAttachPreserveWorldPos);
    EXPECT_EQ(WriteBody(RefTo(chore)), body.Get());
}

// Records of version 0 name the embedded object's types by text. An embedded animation without a name takes
// that of the stream it is read from, as every animation does.
TEST_F(ChoreFileTest, AVersionZeroEmbeddedResourceReadsAndIsWrittenAsVersionOne) {
    const auto body = [&](int version, const char* type, const char* handleType = nullptr) {
        ByteWriter chore;
        chore.Block(ByteWriter().Text("old.chore")).Bool(false).F32(1.0f).I32(1).I32(0);
        chore.Block(EmptyProperties())
            .Bool(false)
            .Bool(true)
            .Block(ByteWriter().Text("room.scene"))
            .Bool(false)
            .I32(0);
        chore.I32(version)
            .Block(ByteWriter().Text("inside"))
            .F32(1.0f)
            .I32(1)
            .U32(0)
            .Block(ByteWriter().Text(""));
        chore.Block(ByteWriter().Text("")).Block(EmptyAnimation()).Block(ByteWriter().I32(0));
        for (const bool flag : {false, true, true, false, false, true, false, false}) chore.Bool(flag);
        chore.Block(EmptyProperties(0x4)).Block(ByteWriter().I32(0)).I32(0);
        if (version == 0) {
            chore.Text(type).Text(handleType ? handleType : type);
            return chore.Raw(EmptyAnimation().Get());
        }
        const UInt64 symbol = FindType<Animation>()->GetTypeSymbol().mCrc64;
        chore.U64(symbol).U32(0).U64(symbol).U32(0);
        return chore.Raw(EmptyAnimation(Symbol("test.bin").mCrc64).Get());
    };
    Chore chore;
    ASSERT_TRUE(ReadBody(chore, body(0, "Animation")));
    ASSERT_NE(chore.GetResource(0)->mhObject.As<Animation>(), nullptr);
    EXPECT_EQ(chore.GetResource(0)->mhObject.GetObjectName(), "inside");
    EXPECT_EQ(WriteBody(RefTo(chore)), body(1, "Animation").Get());
    EXPECT_EQ(chore.GetResource(0)->mVersion, 1);
    Chore unknown;
    EXPECT_FALSE(ReadBody(unknown, body(0, "NoSuchType")));
    // Nor is an object read for a handle of no type, or of a type that the object is not.
    EXPECT_FALSE(ReadBody(unknown, body(0, "Animation", "NoSuchType")));
    EXPECT_FALSE(ReadBody(unknown, body(0, "Animation", "Chore")));
    // An object whose own bytes end early fails the chore, which keeps nothing of it.
    Bytes cut = body(0, "Animation").Get();
    cut.resize(cut.size() - 6);
    EXPECT_FALSE(ReadBody(unknown, ByteWriter().Raw(cut)));
    EXPECT_EQ(unknown.GetNumResources(), 0);
}

TEST_F(ChoreFileTest, DamagedCountsAndIndicesAreRefused) {
    Chore chore;
    EXPECT_FALSE(ReadBody(chore, HandMadeChore(-1, 0)));
    EXPECT_FALSE(ReadBody(chore, HandMadeChore(1000, 0)));
    EXPECT_EQ(chore.GetNumResources(), 0);
    // An agent's index that names no resource is dropped.
    for (const int index : {7, 1, -1}) {
        ASSERT_TRUE(ReadBody(chore, HandMadeChore(1, index))) << index;
        EXPECT_TRUE(chore.GetAgent(0)->mResources.IsEmpty()) << index;
    }

    Bytes truncated = WriteStreamFile(RefTo(chore));
    truncated.resize(truncated.size() - 10);
    Chore again;
    EXPECT_FALSE(ReadStreamFile(RefTo(again), truncated));
}

TEST_F(ChoreFileTest, NamedEmbeddedAndAgentResourcesSurviveARoundTrip) {
    Chore& chore = MakeChore("trip.chore", 4.0f);
    Animation& wave = *CacheNew<Animation>("wave.anm").GetObject();
    wave.mLength = 1.5f;
    const int named = chore.AddResource("wave.anm", 0);
    ChoreAgent& agent = *chore.GetAgent(chore.AddAgent("A"));
    agent.AddResourceIndex(named);
    ChoreResource& own = *agent.GetAgentResource(true);
    own.mPriority = 1;
    const int embeddedIndex = chore.AddResource("", 0);
    ChoreResource& embedded = *chore.GetResource(embeddedIndex);
    auto object = std::make_unique<Animation>();
    object->mLength = 0.75f;
    embedded.mhObject = HandleObjectInfo::Create("", OwnedObject(object.release(), {FindType<Animation>()}));
    embedded.mbEmbedded = true;
    embedded.SetResourceName("inside");
    agent.AddResourceIndex(embeddedIndex);
    ChoreResource& first = *chore.GetResource(named);
    ASSERT_EQ(first.AddBlock(0.0f, 0.25f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
    first.SetBlockSelected(0, true);
    agent.mAttachment.mbDoAttach = true;
    agent.mAttachment.mAttachTo = "B";
    first.mControlAnimation.mName = Symbol("beat");

    Chore read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(chore))));
    ASSERT_EQ(read.GetNumResources(), 3);
    EXPECT_EQ(read.GetResource(named)->mResLength, 1.5f);
    EXPECT_EQ(read.GetResource(named)->mhObject.GetRecord(), mCache.FindObjectInfo("wave.anm").GetRecord());
    EXPECT_FALSE(read.GetResource(named)->mBlocks[0].mbSelected);
    EXPECT_EQ(read.GetResource(1)->mPriority, 100000);
    const ChoreResource& inside = *read.GetResource(embeddedIndex);
    EXPECT_EQ(inside.mResName, "inside");
    ASSERT_NE(inside.mhObject.As<Animation>(), nullptr);
    EXPECT_EQ(inside.mhObject.As<Animation>()->mLength, 0.75f);
    EXPECT_EQ(read.GetAgent(0)->mAttachment.mAttachTo, "B");
    EXPECT_EQ(read.mChoreSceneFile, "room.scene");
    // A control animation keeps its own name, and one without a name takes none from the file.
    EXPECT_EQ(read.GetResource(named)->mControlAnimation.mName, Symbol("beat"));
    EXPECT_EQ(read.GetResource(1)->mControlAnimation.mName, own.mControlAnimation.mName);

    Chore again;
    const Bytes once = WriteBody(RefTo(read));
    ASSERT_TRUE(ReadStreamFile(RefTo(again), WriteStreamFile(RefTo(read))));
    EXPECT_EQ(WriteBody(RefTo(again)), once);
}

// A look-at is stored as a plain animation, its name among it; in a chore, it and the eyes are as long as
// they say.
TEST_F(ChoreFileTest, ProceduralAnimationsKeepTheirStoredNameAndGiveTheirLength) {
    ByteWriter stored;
    stored.I32(1).U32(0).U64(Symbol("gaze").mCrc64).U32(0).F32(2.5f);
    stored.Block(ByteWriter().I32(0).I32(0));
    Procedural_LookAt read;
    ASSERT_TRUE(ReadBody(read, stored));
    EXPECT_EQ(read.mName, Symbol("gaze"));
    EXPECT_EQ(read.mLength, 2.5f);

    Chore& chore = MakeChore("gaze.chore", 4.0f);
    CacheNew<Procedural_LookAt>("gaze.anm").GetObject()->mLength = 2.5f;
    CacheNew<ProceduralEyes>("eyes.anm").GetObject()->mLength = 3.0f;
    EXPECT_EQ(chore.GetResource(chore.AddResource("gaze.anm", 0))->mResLength, 2.5f);
    EXPECT_EQ(chore.GetResource(chore.AddResource("eyes.anm", 0))->mResLength, 3.0f);
}

// A reference of an older file gives up its index, also when its style guide cannot be had.
TEST_F(ChoreFileTest, StyleGuideReferencesOfTheAgentsTravelWithTheChore) {
    Chore chore;
    EXPECT_FALSE(chore.HasStyleGuideRefs());
    StyleGuideRef& ref = (*chore.GetStyleGuideRefs())["Ann"];
    ref.mhStyleGuide = Handle<StyleGuide>("ann.style");
    ref.mPaletteClassIndex = 3;
    ref.mPaletteClassUID = 5;
    chore.AddAgent("Ann");
    mConsole.Clear();
    Chore read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(chore))));
    ASSERT_TRUE(read.HasStyleGuideRefs());
    const StyleGuideRef& back = read.GetStyleGuideRefs()->at("Ann");
    EXPECT_EQ(back.mPaletteClassIndex, -1);
    EXPECT_EQ(back.mPaletteClassUID, 5);
    EXPECT_EQ(back.mhStyleGuide.GetObjectName(), "ann.style");
    std::vector<ChoreAgent*> agents;
    read.GetAgentsWithStyleGuideRefs(agents);
    EXPECT_EQ(agents, std::vector<ChoreAgent*>{read.GetAgent(0)});
    // Once as the old reference is written, once as it is read.
    EXPECT_EQ(CountLines("Updated StyleGuideRef to most recent version."), 2);
}

TEST_F(ChoreFileTest, AnEmbeddedResourceWithoutAnObjectIsWrittenAsANamedOne) {
    Chore chore;
    chore.SetLength(1.0f);
    ChoreResource& resource = *chore.GetResource(chore.AddResource("gone.anm", 0));
    resource.mbEmbedded = true;
    Chore read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(chore))));
    EXPECT_FALSE(read.GetResource(0)->mbEmbedded);
    EXPECT_EQ(read.GetResource(0)->mVersion, 1);
}

}  // namespace
}  // namespace kestrune
