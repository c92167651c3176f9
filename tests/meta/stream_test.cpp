#include "meta/test_types.h"
#include "support/full_disk.h"
#include "support/meta_fixture.h"
#include "support/stream_files.h"

namespace kestrune {
namespace {

using testing::HasSubstr;

constexpr std::uint32_t kAllMagics[] = {0x4D42494E, 0x4D424553,  0x64AFDEFB,   0xEB794091,
                                        0xFB4A1764, kPlainMagic, kCurrentMagic};

class Stream : public MetaFixture {
protected:
    Meta::LoadInfo Load(ByteSpan file) {
        mGame.Write("A.lantern", file);
        Meta::LoadInfo info{"some\\folder\\../a.lantern"};
        Meta::Load(ObjectRef{nullptr, &TypeOf<Lantern>()}, info);
        EXPECT_EQ(info.mbLoaded, info.mpObject != nullptr);
        return info;
    }

    static std::vector<StoredVersion> GetLanternTable() {
        std::vector<StoredVersion> table;
        for (const auto* type : {&TypeOf<Lantern>(), &TypeOf<Lantern::EnumFuel>(), &TypeOf<Color>()}) {
            table.push_back({type->GetTypeName(), type->GetSerializedVersionInfo().mVersionCrc});
        }
        return table;
    }

    static ByteWriter MakeLanternBody(std::string_view name, const ByteWriter& parts = ByteWriter().I32(0)) {
        ByteWriter body;
        body.Block(ByteWriter().Text(name)).I32(3).Block(ByteWriter().I32(2)).F32(1).F32(0).F32(0).F32(0.5f);
        return body.Block(parts);
    }

    MetaStream mStream;
};

TEST_F(Stream, WrittenBytes) {
    ASSERT_TRUE(mStream.Open(mGame.PathOf("Empty.bin"), MetaStream::eWrite));
    EXPECT_FALSE(mGame.Has("Empty.bin"));
    EXPECT_TRUE(mStream.Close());
    EXPECT_EQ(mGame.Read("Empty.bin"), Hex("AA DE AF 64 00 00 00 00"));

    mStream.OpenMemoryForWriting();
    mStream.WriteData(Bytes(300));
    ByteWriter expected = ByteWriter().U32(kCurrentMagic);
    for (int i = 0; i < 32; ++i) expected.Raw(Hex("F7 86 0C 1C 5D E8 F7 C5"));
    EXPECT_EQ(mStream.CloseToMemory(), expected.Raw(Bytes(48)).Get());

    const Bytes symbolFile =
        Hex("AA DE AF 64, 01 00 00 00, B0 9F D8 63 34 02 4F 00 "
            "62 C7 D8 CB, 55 08 0E 9A 34 1A 50 66 00 00 00 00");
    EXPECT_EQ(WriteStreamFile(RefTo(Symbol("abc"))), symbolFile);
    // A stream opened again keeps nothing of the file before.
    for (int i = 0; i < 2; ++i) {
        mStream.OpenMemoryForWriting();
        Symbol symbol("abc");
        Meta::Serialize(symbol, mStream);
        EXPECT_EQ(mStream.CloseToMemory(), symbolFile) << i;
    }

    const Lantern lantern{String(9000, 'n'), 3, {Lantern::eWax}, {1, 0, 0, 0.5f}};
    EXPECT_EQ(WriteStreamFile(RefTo(lantern)),
              MakeStreamFile(GetLanternTable(), MakeLanternBody(lantern.mName).Get(), kCurrentMagic));
    EXPECT_EQ(mConsole.GetText(), "");
}

TEST_F(Stream, AllSevenFormsLoadWholeOrNotAtAll) {
    const String name(20000, 'n');
    for (const std::uint32_t magic : kAllMagics) {
        SCOPED_TRACE(magic);
        const Bytes file = MakeStreamFile(GetLanternTable(), MakeLanternBody(name).Get(), magic);
        const Meta::LoadInfo info = Load(file);
        ASSERT_TRUE(info.mbLoaded);
        const auto& lantern = *static_cast<Lantern*>(info.mpObject.get());
        EXPECT_EQ(lantern.mName, name);
        EXPECT_EQ(lantern.mColor.a, 0.5f);

        for (const std::size_t size :
             {std::size_t{0}, std::size_t{6}, std::size_t{30}, file.size() / 2, file.size() - 1}) {
            mConsole.Clear();
            EXPECT_FALSE(Load(std::span(file).first(size)).mbLoaded) << size;
            EXPECT_THAT(mConsole.GetText(), HasSubstr("a.lantern"));
        }
    }
}

TEST_F(Stream, NoDamagedByteCrashesAReader) {
    const Bytes file = MakeStreamFile(
        GetLanternTable(),
        MakeLanternBody("outer", ByteWriter().I32(1).Raw(MakeLanternBody("inner").Get())).Get());
    GetConsole().SetEnabled(false);
    int failures = 0;
    for (std::size_t at = 0; at < file.size(); ++at) {
        for (const std::uint8_t value : {0x00, 0x7F, 0xFF}) {
            Bytes damaged = file;
            damaged[at] = value;
            Lantern lantern;
            failures += !ReadStreamFile(RefTo(lantern), damaged);
        }
    }
    GetConsole().SetEnabled(true);
    EXPECT_GT(failures, 0);
}

TEST_F(Stream, EndlessNestingFails) {
    ByteWriter body = MakeLanternBody("");
    for (int depth = 0; depth < 1000; ++depth)
        body = MakeLanternBody("", ByteWriter().I32(1).Raw(body.Get()));
    EXPECT_FALSE(Load(MakeStreamFile(GetLanternTable(), body.Get())).mbLoaded);
    EXPECT_EQ(mConsole.GetText(), "(\"a.lantern\") Objects are nested too deeply.\n");
}

TEST_F(Stream, TheVersionTable) {
    EXPECT_TRUE(mStream.OpenMemory(MakeStreamFile(std::vector<StoredVersion>(1000), {}), "a"));
    EXPECT_FALSE(mStream.OpenMemory(MakeStreamFile(std::vector<StoredVersion>(1001), {}), "a"));

    mConsole.Clear();
    ASSERT_TRUE(mStream.OpenMemory(
        MakeStreamFile({{"class Color", 1}, {"class D3DTexture", 2}}, {}, kAllMagics[0]), "a"));
    EXPECT_EQ(mStream.FindVersionInfo(TypeOf<Color>())->mVersionCrc, 1u);
    EXPECT_EQ(mStream.GetVersionTable()[1].mTypeSymbol, Symbol("K3Texture"));
    EXPECT_EQ(mConsole.GetText(), "Warning! Didn't find meta class desription for \"K3Texture\"\n");

    mConsole.Clear();
    EXPECT_FALSE(Load(MakeStreamFile({}, MakeLanternBody("").Get())).mbLoaded);
    EXPECT_EQ(mConsole.GetText(), "(\"a.lantern\") Version information \"Lantern\" not found.\n");
}

TEST_F(Stream, StringsBoolsAndBlocks) {
    ByteWriter body;
    body.Text("").Text(std::string_view("ab\0cd", 5)).U8(1).Block(ByteWriter().I32(1).I32(2));
    body.Block(ByteWriter().I32(5).I32(6)).I32(3).U16(4);
    ASSERT_TRUE(mStream.OpenMemory(MakeStreamFile({}, body.Get()), "a"));

    String text = "kept";
    mStream.SerializeString(text);
    EXPECT_EQ(text, "kept");
    mStream.SerializeString(text);
    EXPECT_EQ(text, "ab");
    bool flag = true;
    mStream.SerializeBool(flag);
    EXPECT_FALSE(flag);

    int number = 0;
    mStream.BeginBlock();
    mStream.EndBlock();
    // A skip to the end of a block leaves the block open; with none open it does nothing.
    mStream.BeginBlock();
    mStream.SerializeRaw(number);
    EXPECT_EQ(number, 5);
    mStream.SkipToEndOfBlock();
    EXPECT_EQ(mStream.GetRemaining(), 0u);
    mStream.EndBlock();
    mStream.SkipToEndOfBlock();
    mStream.SerializeRaw(number);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(mStream.ReadData(WritableBytesOf(number)), 2);
    EXPECT_FALSE(mStream.HasFailed());

    mStream.SerializeRaw(number);
    mStream.SerializeString(text);
    EXPECT_TRUE(number == 0 && text.empty() && mStream.HasFailed());
}

TEST_F(Stream, AnEmbeddedStreamEndsWhereItIsTold) {
    // With the trailer, the plain tail would pass for a whole block.
    const Bytes tail(248, 7);
    mGame.Write("outer.bin",
                ByteWriter().Raw("head").Raw(MakeStreamFile({}, tail, kCurrentMagic)).U64(0).Get());
    ASSERT_TRUE(mStream.Open("outer.bin", MetaStream::eRead, 4, 4 + 8 + 248));
    Bytes read;
    mStream.SerializeBuffer(read, mStream.GetRemaining());
    EXPECT_EQ(read, tail);

    mConsole.Clear();
    EXPECT_FALSE(MetaStream().Open("missing.bin", MetaStream::eRead));
    EXPECT_FALSE(mStream.Open("outer.bin", MetaStream::eRead));
    EXPECT_EQ(mConsole.GetText(),
              "MetaStream::Open: Unable to open \"missing.bin\".\n  Reading \"outer.bin\".\n"
              "MetaStream::Open: \"" +
                  mGame.PathOf("outer.bin") + "\" is not a meta stream file.\n");
}

TEST_F(Stream, AFailedWriteIsReportedAndKeepsTheOldFile) {
    mGame.Write("a.save", "old");
    const auto begin = [&] {
        return mStream.Open(mGame.PathOf("a.save"), MetaStream::eWrite) && mStream.WriteData(Bytes(1 << 20));
    };

    ASSERT_TRUE(begin());
    EXPECT_FALSE((FullDisk(1 << 19), mStream.Close()));
    ASSERT_TRUE(begin());
    mStream.Fail("No.");
    EXPECT_FALSE(mStream.Close());
    ASSERT_TRUE(begin());
    mStream.Discard();
    mConsole.Clear();
    EXPECT_FALSE(mStream.Open("z:\\no such folder\\a.save", MetaStream::eWrite));
    EXPECT_EQ(mConsole.GetText(),
              "MetaStream::Open: No folder to write \"z:\\no such folder\\a.save\" in.\n");
    EXPECT_FALSE(mStream.Close());

    // Nor is a file written anywhere else once its folder has gone.
    mGame.MakeFolder("gone");
    mGame.GetDirectory().ScanSubdirectories();
    ASSERT_TRUE(mStream.Open(mGame.PathOf("gone\\b.save"), MetaStream::eWrite));
    mGame.Remove("gone");
    EXPECT_FALSE(mStream.Close());
    EXPECT_FALSE(mGame.Has("b.save"));

    EXPECT_EQ(mGame.ReadText("a.save"), "old");
}

// A name without a drive is written with a warning: a bare one into the game's data, another where its folder
// is found.
TEST_F(Stream, AnUnqualifiedNameIsWrittenWithAWarning) {
    constexpr std::string_view kWarning =
        "MetaStreams open for write should have a qualified path name! Saving to home directory.\n";
    mGame.MakeFolder("Sub");
    mGame.GetDirectory().ScanSubdirectories();
    for (const std::string_view name : {"bare.bin", "Sub\\in sub.bin"}) {
        ASSERT_TRUE(mStream.Open(name, MetaStream::eWrite)) << name;
        EXPECT_TRUE(mStream.Close());
        EXPECT_TRUE(mGame.Has(String(name).ReplaceBackslashes())) << name;
        EXPECT_EQ(mConsole.GetText(), kWarning);
        mConsole.Clear();
    }
    ASSERT_TRUE(mStream.Open(mGame.PathOf("whole.bin"), MetaStream::eWrite));
    EXPECT_TRUE(mStream.Close());
    EXPECT_EQ(mConsole.GetText(), "");
}

}  // namespace
}  // namespace kestrune
