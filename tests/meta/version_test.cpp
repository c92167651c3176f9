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
};

KESTRUNE_REFLECT(class, Foo);
KESTRUNE_REFLECT(class, Crate);

void Describe(TypeBuilder<Foo>& type) {
    type.Member("mX", &Foo::mX);
}

void Describe(TypeBuilder<Crate>& type) {
    type.Member("mWeight", &Crate::mWeight)
        .Member("mLabel", &Crate::mLabel)
        .Member("mSlots", &Crate::mSlots)
        .Member("mTag", &Crate::mTag);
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

    static Bytes MakeRecord(const std::vector<OldMember>& members, bool legacy = false) {
        ByteWriter record;
        const auto type = [&](const char* name) -> ByteWriter& {
            return legacy ? record.Text(name) : record.U64(Symbol(name).mCrc64);
        };
        legacy ? record.Text("comment") : record.I32(-1).I32(1);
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

    void SetRecord(const Bytes& record) {
        SerializedVersionInfo::ForgetStoredVersions();
        mGame.Write("Crate(10).vers", record);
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
    const std::vector<OldMember> members = {{"mNotes", "String", 28, true}, {"mLabel", "String", 28, true},
                                            {"mId", "Symbol", 36, false},   {"mTag", "Symbol", 36, false},
                                            {"mTint", "Gone", 3, false},    {"mWeight", "int", 4, false},
                                            {"mSlots", "float", 4, false}};
    ByteWriter body;
    body.Block(ByteWriter().Text(String(600, 'x')))
        .Block(ByteWriter().Text("tea"))
        .U64(1)
        .Text("")
        .U64(Symbol("lid").mCrc64)
        .Text("")
        .Raw("rgb")
        .I32(70000)
        .F32(2);

    for (const bool legacy : {false, true}) {
        SetRecord(MakeRecord(members, legacy));
        const std::optional<Crate> crate = LoadOld(body);
        ASSERT_TRUE(crate);
        EXPECT_EQ(crate->mLabel, "tea");
        EXPECT_EQ(crate->mWeight, 4464);
        EXPECT_EQ(crate->mSlots, -1);
        EXPECT_EQ(crate->mTag, Symbol("lid"));
    }
    EXPECT_EQ(mConsole.GetLines()[0].mText, "(\"old.crate\") The type of mWeight has changed.");
    EXPECT_EQ(mConsole.GetLines()[0].mChannel.mLevel, 2);
}

TEST_F(Versions, AMissingOrDamagedRecordFailsTheLoadAndIsNotRemembered) {
    const Bytes record = MakeRecord({{"mSlots", "int", 4, false}});
    EXPECT_FALSE(LoadOld(ByteWriter().I32(5)));
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("Unable to open \"Crate(10).vers\".\n  Reading \"old.crate\"."));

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
}

}  // namespace
}  // namespace kestrune
