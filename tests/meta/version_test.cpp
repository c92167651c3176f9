#include "support/allocation_watch.h"
#include "support/meta_fixture.h"
#include "support/stream_files.h"

namespace kestrune {
namespace {

using testing::HasSubstr;

struct Foo {
    int mX = 0;
};

struct Crate {
    short mWeight = 0;
    String mLabel;
    int mSlots = -1;
    Symbol mTag;
    int mOpened = 7;
};

KESTRUNE_REFLECT(class, Foo);
KESTRUNE_REFLECT(struct, Crate);

void Describe(TypeBuilder<Foo>& type) {
    type.Member("mX", &Foo::mX);
}

void Describe(TypeBuilder<Crate>& type) {
    type.Member("mWeight", &Crate::mWeight)
        .Member("mLabel", &Crate::mLabel)
        .Member("mSlots", &Crate::mSlots)
        .Member("mTag", &Crate::mTag)
        .Member("mOpened", &Crate::mOpened, MemberFlag::kNotSerialized);
}

struct OldMember {
    const char* mName;
    const char* mType;
    int mSize;
    bool mbBlocked;
};

class Versions : public MetaFixture {
protected:
    static constexpr std::uint32_t kOldVersion = 36;

    // Without a layout, the record begins with a comment and names its types.
    static Bytes MakeRecord(const std::vector<OldMember>& members, std::optional<int> layout = 1) {
        ByteWriter record;
        const auto type = [&](const char* name) -> ByteWriter& {
            if (layout == 1) return record.U64(Symbol(name).mCrc64);
            return layout.value_or(0) == 0 ? record.Text(name) : record;
        };
        layout ? record.I32(-1).I32(*layout) : record.Text("comment");
        type("Crate").U32(kOldVersion).I32(0).Bool(true).I32(members.size());
        for (const OldMember& member : members) {
            record.Text(member.mName);
            type(member.mType).I32(member.mSize).Bool(member.mbBlocked).U32(0);
        }
        return MakeStreamFile({}, record.Get());
    }

    std::optional<Crate> LoadOld(const ByteWriter& body) {
        mGame.Write("old.crate", MakeStreamFile({{"Crate", kOldVersion}}, body.Get(), kCurrentMagic));
        Meta::LoadInfo info{"old.crate"};
        Meta::Load(ObjectRef{nullptr, &TypeOf<Crate>()}, info);
        return info.mbLoaded ? std::optional(*static_cast<Crate*>(info.mpObject.get())) : std::nullopt;
    }

    void SetRecord(const Bytes& record, const char* name = "Crate(10).vers") {
        SerializedVersionInfo::ForgetStoredVersions();
        mGame.Write(name, record);
    }
};

// The records that a stream and a ".vers" file are made of have descriptions too, whose identities are
// stored as plain 64-bit CRCs.
TEST_F(Versions, TheRecordsOfVersionsStoreTheirTypesAsCrcs) {
    const SerializedVersionInfo::MemberDesc member{"mX", Symbol("int"), true, 4, 0x2144DF1C};
    EXPECT_EQ(WriteBody(RefTo(member)), ByteWriter()
                                            .Block(ByteWriter().Text("mX"))
                                            .U64(Symbol("int").mCrc64)
                                            .Bool(true)
                                            .I32(4)
                                            .U32(0x2144DF1C)
                                            .Get());
    const MetaStream::MetaVersionInfo entry{Symbol("Crate"), kOldVersion};
    EXPECT_EQ(WriteBody(RefTo(entry)), ByteWriter().U64(Symbol("Crate").mCrc64).U32(kOldVersion).Get());
}

TEST_F(Versions, SavedRecord) {
    const SerializedVersionInfo& record = TypeOf<Foo>().GetSerializedVersionInfo();
    GetFileSystem().SetDirectory(DirectoryIndex::eTool, mGame.GetDirectory());
    EXPECT_FALSE(record.Save());
    // A record that the game's files hold already is not written again.
    mGame.Write("Foo(23jzt0).vers", Bytes{});
    EXPECT_TRUE(record.Save());
    mGame.Remove("Foo(23jzt0).vers");
    mGame.GetDirectory().CreateSubdirectory("Meta");
    ASSERT_TRUE(record.Save());

    ByteWriter body;
    body.I32(-1).I32(1).U64(Symbol("Foo").mCrc64).U32(0x07906704).I32(4).Bool(true).I32(1);
    body.Text("mX").U64(0x99D7C52EA7F0F97D).I32(4).Bool(false).U32(0x2144DF1C);
    EXPECT_EQ(mGame.Read("Meta/Foo(23jzt0).vers"), MakeStreamFile({}, body.Get(), kCurrentMagic));
    EXPECT_EQ(GetFileSystem().GetFileAccess("Foo(23jzt0).vers"), kAccessRead);
    EXPECT_EQ(SerializedVersionInfo::GetFileName("Set<int,less<int>>", 0, true),
              "Set_int,struct_std__less_int___(0).vers");
}

TEST_F(Versions, AnOldLayoutLoadsByName) {
    const std::vector<OldMember> members = {
        {"mNotes", "String", 28, true}, {"mMemo", "String", 28, true}, {"mLabel", "String", 28, true},
        {"mId", "Symbol", 36, false},   {"mTag", "Symbol", 36, false}, {"mTint", "Gone", 3, false},
        {"mWeight", "int", 4, false},   {"mSlots", "float", 4, false}, {"mOpened", "int", 4, false}};
    ByteWriter body;
    body.Block(ByteWriter().Text(String(600, 'x')))
        .Block(ByteWriter().Text(""))
        .Block(ByteWriter().Text("tea"))
        .U64(1)
        .Text("")
        .U64(Symbol("lid").mCrc64)
        .Text("")
        .Raw("rgb")
        .I32(70000)
        .F32(2)
        .I32(1);

    for (const std::optional<int> layout : {std::optional(1), std::optional(0), std::optional<int>()}) {
        SetRecord(MakeRecord(members, layout));
        const std::optional<Crate> crate = LoadOld(body);
        ASSERT_TRUE(crate);
        EXPECT_EQ(crate->mLabel, "tea");
        EXPECT_EQ(crate->mWeight, 4464);
        EXPECT_EQ(crate->mSlots, -1);
        EXPECT_EQ(crate->mTag, Symbol("lid"));
        // A member that is no longer stored keeps what it holds.
        EXPECT_EQ(crate->mOpened, 7);
    }
    EXPECT_EQ(mConsole.GetLines()[0].mText, "(\"old.crate\") The type of mWeight has changed.");
    EXPECT_EQ(mConsole.GetLines()[0].mChannel.mLevel, 2);
}

// A record of another layout names no types, so none of its members can be read into the type as it is now.
TEST_F(Versions, ARecordOfAnUnknownLayoutSkipsEveryMember) {
    SetRecord(MakeRecord({{"mSlots", "int", 4, false}, {"mTag", "Symbol", 8, false}}, 2));
    const std::optional<Crate> crate = LoadOld(ByteWriter().I32(8).U64(Symbol("lid").mCrc64));
    ASSERT_TRUE(crate);
    EXPECT_EQ(std::pair(crate->mSlots, crate->mTag), std::pair(-1, Symbol()));
}

// A record goes by the type's name, or else by the name that its declaration gives it.
TEST_F(Versions, ARecordMayBeNamedAsTheTypeIsDeclared) {
    SetRecord(MakeRecord({{"mSlots", "int", 4, false}}), "struct_Crate(10).vers");
    EXPECT_EQ(LoadOld(ByteWriter().I32(8)).value_or(Crate()).mSlots, 8);
    SetRecord(MakeRecord({{"mGone", "int", 4, false}}));
    EXPECT_EQ(LoadOld(ByteWriter().I32(8)).value_or(Crate()).mSlots, -1);
}

TEST_F(Versions, AMissingOrDamagedRecordFailsTheLoadAndIsNotRemembered) {
    const Bytes record = MakeRecord({{"mSlots", "int", 4, false}});
    EXPECT_FALSE(LoadOld(ByteWriter().I32(5)));
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("Unable to open \"struct_Crate(10).vers\".\n  Reading \"old.crate\"."));

    mGame.Write("Crate(10).vers", std::span(record).first(record.size() - 1));
    EXPECT_FALSE(LoadOld(ByteWriter().I32(5)));
    mGame.Write("Crate(10).vers", record);
    EXPECT_TRUE(LoadOld(ByteWriter().I32(5)));
    mGame.Remove("Crate(10).vers");
    EXPECT_EQ(LoadOld(ByteWriter().I32(5))->mSlots, 5);
}

TEST_F(Versions, ARecordThatLiesFailsTheLoad) {
    for (const OldMember& member : {OldMember{"mSlots", "int", 8, false},
                                    {"mGone", "int", -4, false},
                                    {"mSlots", "ContainerInterface", 4, true}}) {
        SetRecord(MakeRecord({member}));
        EXPECT_FALSE(LoadOld(ByteWriter().I32(8).I32(0))) << member.mType << member.mSize;
    }

    // Nor does a record make room for members that it only claims.
    const ByteWriter claim = ByteWriter()
                                 .I32(-1)
                                 .I32(1)
                                 .U64(Symbol("Crate").mCrc64)
                                 .U32(kOldVersion)
                                 .I32(0)
                                 .Bool(true)
                                 .I32(1 << 20);
    SetRecord(MakeStreamFile({}, claim.Get()));
    const AllocationWatch watch;
    EXPECT_FALSE(LoadOld(ByteWriter().I32(8)));
    if (AllocationWatch::IsAvailable()) {
        EXPECT_LT(watch.GetLargest(), std::size_t{1} << 20);
    }
}

TEST_F(Versions, ACallbackCanRescueARemovedMember) {
    RegisterTypes<Crate>();
    SetRecord(MakeRecord({{"mOld", "int", 4, false}, {"mSlots", "int", 4, false}}));
    MetaStream stream;
    stream.OpenMemory(MakeStreamFile({{"Crate", kOldVersion}}, ByteWriter().I32(8).I32(9).Get()), "a");
    int rescued = 0;
    stream.PushMissingMemberCallback([&](MetaStream& from, const auto& member) {
        from.SerializeRaw(rescued);
        return member.mName == "mOld";
    });
    Crate crate;
    EXPECT_EQ(Meta::Serialize(crate, stream), MetaResult::eDone);
    EXPECT_EQ(std::pair(rescued, crate.mSlots), std::pair(8, 9));

    // Only the callback pushed last is asked; once it is popped, the one before it is.
    for (const bool popped : {false, true}) {
        MetaStream again;
        again.OpenMemory(MakeStreamFile({{"Crate", kOldVersion}}, ByteWriter().I32(8).I32(9).Get()), "a");
        int first = 0, last = 0;
        for (int* into : {&first, &last}) {
            again.PushMissingMemberCallback([into](MetaStream& from, const auto&) {
                from.SerializeRaw(*into);
                return true;
            });
        }
        if (popped) again.PopMissingMemberCallback();
        Crate read;
        EXPECT_EQ(Meta::Serialize(read, again), MetaResult::eDone);
        EXPECT_EQ(std::pair(first, last), popped ? std::pair(8, 0) : std::pair(0, 8));
    }
}

}  // namespace
}  // namespace kestrune
