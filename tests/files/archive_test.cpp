#include "files/archive.h"

#include <fcntl.h>
#include <sys/syscall.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <random>

#include "core/blowfish.h"
#include "files/archive_file.h"
#include "files/memory_file.h"
#include "platform/compression.h"
#include "support/byte_writer.h"
#include "support/console_capture.h"
#include "support/full_disk.h"
#include "support/game_folder.h"
#include "support/refused_calls.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

using Entries = std::vector<std::pair<const char*, std::string>>;

Bytes MakeArchive(const Entries& entries, ArchiveHeader::DataMode mode = ArchiveHeader::ePlain,
                  bool encrypted = false) {
    ArchiveBuilder builder(mode, encrypted);
    for (const auto& [name, content] : entries) builder.Add(name, AsBytes(content));
    return *std::move(builder).Build();
}

std::string Noise(std::size_t size) {
    std::string noise(size, '\0');
    std::ranges::generate(noise, std::mt19937(size));
    return noise;
}

class Archive : public testing::Test {
protected:
    ~Archive() override { KSArchive::ReleaseGlobalArchives(); }

    bool Mount(ByteSpan file, std::string_view name = "a.ksarch") {
        mGame.Write(name, file);
        GetFileSystem().AddDirectory(mArchive);
        return mArchive.Open(mGame.PathOf(name));
    }

    static std::string Read(std::string_view name) {
        const std::optional<Bytes> content = GetFileSystem().ReadFile(name);
        return content ? std::string(AsText(*content)) : "(none)";
    }

    const Bytes mTable = ByteWriter().I32(0).I32(1).Text("a.txt").I32(0).I32(0).I32(2).Get();
    ConsoleCapture mConsole;
    GameFolder mGame;
    KSArchive mArchive;
};

TEST_F(Archive, BytesOfEveryVersion) {
    const auto make = [&](std::vector<int> words, const Bytes& table) {
        ByteWriter file;
        for (const int word : words) file.I32(word);
        return file.I32(table.size()).Raw(table).Raw("hi").Get();
    };
    EXPECT_EQ(MakeArchive({{"A.txt", "hi"}}), make({4, 0, 2, 1, 0, 2, 0, 0}, mTable));

    Bytes enciphered = mTable;
    GetEngineCipher().Encrypt(std::span(enciphered).first(24));
    for (const Bytes& file : {make({1, 0}, mTable), make({2, 7, 2}, enciphered),
                              make({3, 0, 2, 1, 0, 2}, mTable), make({5, 0, 2, 1, 0, 2, 9, 9}, mTable)}) {
        ASSERT_TRUE(Mount(file));
        EXPECT_EQ(Read("folder\\A.TXT"), "hi");
    }
    EXPECT_TRUE(Mount(Bytes(4)));

    // A block made by another deflater.
    const Bytes block = Hex("78 9C CB C8 04 00 01 3B 00 D2");
    ASSERT_TRUE(Mount(ByteWriter()
                          .I32(3)
                          .I32(0)
                          .I32(2)
                          .I32(2)
                          .I32(1)
                          .I32(10)
                          .I32(10)
                          .I32(29)
                          .Raw(mTable)
                          .Raw(block)
                          .Get()));
    EXPECT_EQ(Read("a.txt"), "hi");
}

// An entry that another writer stored with capitals is found by its name, as the searches list it.
TEST_F(Archive, AnEntryStoredWithCapitalsIsFoundByName) {
    const Bytes table =
        ByteWriter().I32(1).Text("Menus\\").I32(1).Text("Menu.LUA").I32(0).I32(0).I32(2).Get();
    ByteWriter file;
    for (const int word : {4, 0, 2, 1, 0, 2, 0, 0}) file.I32(word);
    ASSERT_TRUE(Mount(file.I32(table.size()).Raw(table).Raw("hi").Get()));
    EXPECT_THAT(mArchive.ListFiles("*.lua"), ElementsAre("menu.lua"));
    EXPECT_TRUE(mArchive.HasFile("Menu.lua"));
    EXPECT_EQ(Read("folder\\MENU.lua"), "hi");
    EXPECT_EQ(GetFileSystem().FindDirectory(mGame.PathOf("menus\\")), &mArchive) << "and so is a folder";
}

TEST_F(Archive, ReadsSpanBlocksOfBothKinds) {
    const std::string middle = std::string(10000, 'm') + Noise(126608);
    const Entries entries = {{"first", std::string(60000, 'f')}, {"middle", middle}, {"last", Noise(65530)}};
    Bytes file = MakeArchive(entries, ArchiveHeader::eBlocks, true);
    ASSERT_TRUE(Mount(file));
    EXPECT_EQ(mArchive.GetHeader().mBlockSizes.back(), 65536);
    for (const auto& [name, content] : entries) EXPECT_TRUE(Read(name) == content) << name;

    // Damage in the second block ends a read that began in the first.
    file[file.size() - 2 * 65536 - 100] ^= 0xFF;
    ASSERT_TRUE(Mount(file));
    Bytes buffer(80000);
    EXPECT_EQ(mArchive.OpenFile("middle", kFileModeRead)->Read(buffer), 5536);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("a.ksarch\" is damaged"));
    EXPECT_TRUE(Read("last") == entries[2].second);
}

// Its size alone tells a raw block, so a short one that deflates to exactly a block's size is stored raw too.
TEST_F(Archive, ABlockThatDeflatesToTheFullSizeIsStoredRaw) {
    std::size_t size = 65400;
    while (size < 65536 && platform::Deflate(AsBytes(Noise(size))).size() != 65536) ++size;
    ASSERT_LT(size, 65536u) << "no noise deflates to exactly one block";

    ASSERT_TRUE(Mount(MakeArchive({{"exact", Noise(size)}}, ArchiveHeader::eBlocks)));
    EXPECT_THAT(mArchive.GetHeader().mBlockSizes, ElementsAre(65536));
    EXPECT_TRUE(Read("exact") == Noise(size));

    // Data of whole blocks takes as many, and no data none.
    ASSERT_TRUE(Mount(MakeArchive({{"whole", Noise(2 * 65536)}}, ArchiveHeader::eBlocks)));
    EXPECT_EQ(mArchive.GetHeader().mBlockSizes.size(), 2u);
    EXPECT_TRUE(Read("whole") == Noise(2 * 65536));
    ASSERT_TRUE(Mount(MakeArchive({{"empty", ""}}, ArchiveHeader::eBlocks)));
    EXPECT_TRUE(mArchive.GetHeader().mBlockSizes.empty());
    EXPECT_EQ(Read("empty"), "");
}

// A scratched disc: the first read after the scratch is made gives a wrong byte, or one byte too few.
class ScratchedOnce final : public FileInterface {
public:
    explicit ScratchedOnce(Bytes content) : mContent(std::move(content)) {}

    int Seek(int offset, SeekOrigin origin = SeekOrigin::eStart) override {
        return mContent.Seek(offset, origin);
    }
    [[nodiscard]] int Tell() const override { return mContent.Tell(); }
    [[nodiscard]] int GetSize() const override { return mContent.GetSize(); }
    int Write(ByteSpan data) override { return mContent.Write(data); }
    int Read(WritableByteSpan buffer) override {
        const int count = mContent.Read(buffer);
        if (count == 0 || !std::exchange(mbScratched, false)) return count;
        buffer[0] ^= 0xFF;
        return mbShort ? count - 1 : count;
    }

    bool mbScratched = false;
    bool mbShort = false;

private:
    FileMemory mContent;
};

TEST_F(Archive, ABlockThatReadsWrongIsReadAgain) {
    const std::string content = Noise(1000);
    for (const bool readsShort : {false, true}) {
        auto file =
            std::make_unique<ScratchedOnce>(MakeArchive({{"a", content}}, ArchiveHeader::eBlocks, true));
        std::optional<ArchiveHeader> header = ArchiveHeader::Read(*file);
        ASSERT_TRUE(header);
        file->mbScratched = true;
        file->mbShort = readsShort;
        ArchiveReader reader(std::move(file), *std::move(header));
        Bytes buffer(content.size());
        EXPECT_EQ(reader.ReadData(0, buffer), std::ssize(content)) << readsShort;
        EXPECT_EQ(AsText(buffer), content) << readsShort;
    }
}

TEST_F(Archive, AnEntryFileStaysInsideItsEntry) {
    Mount(MakeArchive({{"a", "before"}, {"b", "0123456789"}, {"c", "after"}}));
    const FilePtr file = mArchive.OpenFile("b", kFileModeRead);
    EXPECT_EQ(file->Seek(3, SeekOrigin::eEnd), 7);
    const FilePtr clone = file->Clone();
    Bytes buffer(100);
    EXPECT_EQ(file->Read(buffer), 3);
    for (const int position : {10, 11, -1, INT_MAX}) {
        file->Seek(position);
        EXPECT_EQ(file->Read(buffer), 0);
    }
    EXPECT_EQ(AsText(*clone->ReadExactly(3)), "789");
    EXPECT_FALSE(mArchive.OpenFile("b", kFileModeWrite));
}

TEST_F(Archive, OfEqualNamesTheNearestIsOpened) {
    Mount(MakeArchive({{"x/a", "early"}, {"gap", std::string(1000, ' ')}, {"y/a", "late"}}));
    EXPECT_EQ(Read("a"), "early");
    Read("gap");
    EXPECT_EQ(Read("a"), "late");
}

TEST_F(Archive, DamageNeverCrashesOrHangs) {
    for (const auto mode : {ArchiveHeader::ePlain, ArchiveHeader::eBlocks}) {
        const Bytes whole = MakeArchive({{"dir/a", "alpha"}, {"b", "beta"}}, mode);
        // Cut in a word of the header, and in the table.
        for (const std::size_t cut : {6, 22, 50}) {
            mConsole.Clear();
            EXPECT_FALSE(Mount(std::span(whole).first(cut))) << cut;
            EXPECT_EQ(mConsole.GetText(), "Failed to open archive: \"" + mGame.PathOf("a.ksarch") + "\".\n");
            EXPECT_EQ(Read("b"), "(none)");
        }

        GetConsole().SetEnabled(false);
        for (std::size_t at = 0; at < whole.size(); ++at) {
            for (const std::uint8_t value : {0x7F, 0xFF}) {
                Bytes damaged = whole;
                damaged[at] = value;
                Mount(damaged);
                EXPECT_LE(Read("a").size() + Read("b").size(), whole.size());
            }
        }
        GetConsole().SetEnabled(true);
    }

    // A table that counts more entries than it holds.
    const Bytes shortTable = ByteWriter().I32(0).I32(2).Text("a.txt").I32(0).I32(0).I32(2).Get();
    EXPECT_FALSE(Mount(ByteWriter().I32(1).I32(0).I32(shortTable.size()).Raw(shortTable).Raw("hi").Get()));

    // No stored block is larger than a block, or of negative size.
    for (const int size : {65537, -1}) {
        const Bytes file =
            ByteWriter().I32(3).I32(0).I32(2).I32(2).I32(1).I32(size).I32(65537).I32(29).Raw(mTable).Get();
        EXPECT_FALSE(Mount(ByteWriter().Raw(file).Raw(Bytes(65537)).Get())) << size;
    }
}

TEST_F(Archive, GlobalArchivesStandBehindThoseWithTheirSuffix) {
    mGame.Write("Global/global_pc.ksarch", MakeArchive({{"shared.prop", "global"}}));
    const auto globals = InitGlobalArchives(mGame.GetEnginePath());
    ASSERT_TRUE(globals);

    Mount(MakeArchive({{"own.prop", "own"}}), "other_PC.ksarch");
    EXPECT_EQ(Read("shared.prop"), "(none)");
    Mount(MakeArchive({{"own.prop", "own"}}), "data_pc.ksarch");
    EXPECT_EQ(Read("shared.prop"), "global");
    EXPECT_THAT(mArchive.ListFiles("*.PROP"), ElementsAre("own.prop", "shared.prop"));

    KSArchive::ReleaseGlobalArchives();
    EXPECT_EQ(Read("shared.prop"), "(none)");
    EXPECT_FALSE(InitGlobalArchives(mGame.PathOf("nowhere\\")));
}

TEST_F(Archive, ANameIsQualifiedByTheFirstEntryThatMatchesItHereOrInTheGlobalArchive) {
    mGame.Write("Global/global_pc.ksarch", MakeArchive({{"shared.prop", "global"}}));
    const auto globals = InitGlobalArchives(mGame.GetEnginePath());
    ASSERT_TRUE(globals);
    Mount(MakeArchive({{"menus/Beta.lua", "b"}, {"alpha.lua", "a"}}), "data_pc.ksarch");

    struct Case {
        const char* mName;
        const char* mQualified;
    };
    for (const Case& each : {Case{"*.LUA", "alpha.lua"}, Case{"BETA.lua", "beta.lua"},
                             Case{"*.prop", "shared.prop"}, Case{"gamma.lua", nullptr}}) {
        String name = each.mName;
        EXPECT_EQ(mArchive.QualifyName(name), each.mQualified != nullptr) << each.mName;
        EXPECT_EQ(name, each.mQualified ? each.mQualified : each.mName);
    }
    String held = "beta.lua";
    EXPECT_TRUE(GetFileSystem().IsQualifiedPathName(held));
    // A request to read ahead goes to the archive's own file, which on a disk takes none.
    EXPECT_FALSE(GetFileSystem().RequestFile("beta.lua", 0));
    EXPECT_FALSE(mArchive.RequestFile("gamma.lua", 0));
    mArchive.SetDisabled(true, false);
    String disabled = "*.lua";
    EXPECT_FALSE(mArchive.QualifyName(disabled));
    mArchive.SetDisabled(false, false);
}

TEST_F(Archive, RemovingAnEntryKeepsEverythingElse) {
    const std::string first = Noise(1000), last = Noise(50);
    Mount(MakeArchive({{"Sub/first", first}, {"gone", Noise(200)}, {"last", last}}), "user.ksarch");
    const FilePtr stillOpen = mArchive.OpenFile("last", kFileModeRead);
    ASSERT_TRUE(GetFileSystem().DeleteFile("GONE"));

    Bytes expected = MakeArchive({{"Sub/first", first}, {"last", last}});
    expected.resize(2097152);
    EXPECT_TRUE(mGame.Read("user.ksarch") == expected);
    EXPECT_EQ(Read("last"), last);
    EXPECT_EQ(AsText(*stillOpen->ReadAll()), last);
    EXPECT_EQ(GetFileSystem().FindDirectory(mGame.PathOf("sub\\")), &mArchive);
    EXPECT_FALSE(mArchive.RemoveEntry("gone")) << "it has gone already";

    // The words that another writer carries stay as they were.
    ByteWriter carried;
    for (const int word : {4, 0, 7, 1, 0, 2, 0, 9}) carried.I32(word);
    ASSERT_TRUE(Mount(carried.I32(mTable.size()).Raw(mTable).Raw("hi").Get()));
    ASSERT_TRUE(mArchive.RemoveEntry("a.txt"));
    ByteWriter rewritten;
    for (const int word : {4, 0, 7, 1, 0, 0, 0, 9}) rewritten.I32(word);
    EXPECT_TRUE(mGame.Read("a.ksarch") == rewritten.I32(8).I32(0).I32(0).Get());

    // Bytes that another entry shares stay for it.
    ByteWriter shared;
    shared.I32(0).I32(3).Text("a").I32(0).I32(0).I32(2).Text("b").I32(0).I32(0).I32(2);
    shared.Text("c").I32(0).I32(2).I32(1);
    ASSERT_TRUE(
        Mount(ByteWriter().I32(1).I32(0).I32(shared.Get().size()).Raw(shared.Get()).Raw("hic").Get()));
    ASSERT_TRUE(mArchive.RemoveEntry("a"));
    EXPECT_EQ(Read("b"), "hi");
    EXPECT_EQ(Read("c"), "c");

    // Blocks would have to be encoded anew, so an archive of them keeps its entries.
    const Bytes blocks =
        MakeArchive({{"a", std::string(9000, 'a')}, {"b", std::string(9000, 'b')}}, ArchiveHeader::eBlocks);
    ASSERT_TRUE(Mount(blocks));
    EXPECT_FALSE(mArchive.RemoveEntry("a"));
    EXPECT_TRUE(mGame.Read("a.ksarch") == blocks);
}

TEST_F(Archive, ARewriteThatCannotSucceedChangesNothing) {
    const Entries entries = {{"a", "a"}, {"b", Noise(100000)}};
    Mount(MakeArchive(entries, ArchiveHeader::eBlocks));
    EXPECT_FALSE(mArchive.RemoveEntry("a"));

    Mount(MakeArchive(entries));
    EXPECT_FALSE((FullDisk(50000), mArchive.RemoveEntry("a")));
    FileMemory tooShort(Bytes(10));
    EXPECT_FALSE(mArchive.WriteArchive(mArchive.GetHeader(), tooShort));
    EXPECT_TRUE(mGame.Read("a.ksarch") == MakeArchive(entries));
    EXPECT_EQ(Read("a"), "a");
}

// The replaced file is opened again as every host file is read; here that open is refused, as by a process
// out of descriptors. The removal has happened all the same, and the removed entry must not come back.
int RemoveWhereTheNewFileCannotBeOpened(KSArchive& archive) {
    if (!RefuseSystemCall(__NR_openat, EMFILE, O_RDONLY | O_CLOEXEC | O_NONBLOCK)) return 2;
    if (!archive.RemoveEntry("gone")) return 3;
    if (archive.HasFile("gone") || archive.RemoveEntry("kept")) return 4;
    return 0;
}

TEST_F(Archive, ARewriteThatCannotBeReadAgainLeavesTheArchiveEmpty) {
    Mount(MakeArchive({{"gone", "old"}, {"kept", "new"}}));
    EXPECT_EXIT(std::_Exit(RemoveWhereTheNewFileCannotBeOpened(mArchive)), testing::ExitedWithCode(0), "")
        << "exit code 2: no filter; 3: the removal was reported as failed; 4: the removed entry stayed";
    EXPECT_TRUE(mGame.Read("a.ksarch") == MakeArchive({{"kept", "new"}}));
}

TEST_F(Archive, ExtractingAndCreatingFolders) {
    Mount(MakeArchive({{"page.html", "<p>"}, {"blank.html", ""}}));
    mGame.Write("loose.html", "<p>");
    EXPECT_TRUE(GetFileSystem().ExtractFile("page.html", mGame.PathOf("Out\\Web\\page.html")));
    EXPECT_EQ(mGame.ReadText("Out/Web/page.html"), "<p>");
    EXPECT_FALSE(GetFileSystem().ExtractFile("loose.html", mGame.PathOf("copy.html")));
    EXPECT_FALSE(GetFileSystem().ExtractFile("blank.html", mGame.PathOf("blank.html")));
    EXPECT_FALSE(mGame.Has("blank.html")) << "an empty file is not copied";

    const FileSys_Directory* deep = GetFileSystem().CreateDirectoryTree(mGame.PathOf("X\\y\\"));
    EXPECT_TRUE(deep && mGame.Has("X/y"));
    EXPECT_EQ(GetFileSystem().CreateDirectoryTree(mGame.PathOf("x\\Y\\")), deep);
    EXPECT_FALSE(GetFileSystem().CreateDirectoryTree("c:\\a\\"));
}

}  // namespace
}  // namespace kestrune
