#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <numeric>

#include "core/random.h"
#include "files/archive_format.h"
#include "platform/zip_reader.h"
#include "support/console_capture.h"
#include "support/game_folder.h"
#include "support/zip_tool.h"

namespace kestrune {
namespace {

using testing::HasSubstr;

class Zip : public testing::Test {
protected:
    std::string Read(std::string_view name) {
        const std::optional<Bytes> content = mFiles.ReadFile(name);
        return content ? std::string(AsText(*content)) : "(none)";
    }

    ConsoleCapture mConsole;
    GameFolder mGame;
    FileSysBase& mFiles = GetFileSystem();
};

TEST_F(Zip, SearchOrderOfAFolder) {
    const std::string holders[] = {"X.txt", "z.zip", "b.ksarch", "a.ksarch", "Sub/x.TXT"};
    for (const std::string& holder : holders) {
        ArchiveBuilder archive(ArchiveHeader::ePlain, false);
        archive.Add("x.txt", AsBytes(holder));
        mGame.Write(holder, holder);
        if (holder.ends_with(".ksarch")) mGame.Write(holder, *std::move(archive).Build());
        if (holder.ends_with(".zip")) mGame.Write(holder, MakeZip({{"x.txt", holder}}));
    }
    for (const std::string& holder : holders) {
        DirectoryWin32 folder(mGame.GetEnginePath(), true);
        mFiles.AddDirectory(folder);
        folder.ScanArchives();
        EXPECT_EQ(Read("X.TXT"), holder);
        mGame.Remove(holder);
    }
}

TEST_F(Zip, EntriesGoByBareNameAndCannotBeWritten) {
    const std::string inner(AsText(MakeZip({{"nested.txt", "nested"}})));
    mGame.Write(
        "a.zip",
        MakeZip({{"Data/Logic.lua", "earlier"}, {"Logic.lua", "later"}, {"a.zip", ""}, {"in.zip", inner}}));
    mGame.GetDirectory().ScanArchives();
    EXPECT_EQ(Read("LOGIC.LUA"), "later");
    EXPECT_EQ(Read("nested.txt"), "nested");
    EXPECT_FALSE(mFiles.FindFileDirectory("logic.lua")->OpenFile("logic.lua", kFileModeWrite));
    EXPECT_TRUE(mFiles.WriteFile("logic.lua", AsBytes("loose")));
    EXPECT_EQ(Read("logic.lua"), "loose");
}

// The zip file with its one entry named again under each of the names, all of the entry's length, as a zip
// file that was made to hold the start-up for seconds names one inner zip file a thousand times.
Bytes WithNamesOfOneEntry(const Bytes& zip, const std::vector<std::string>& names) {
    constexpr std::size_t kEndSize = 22, kHeaderSize = 46;
    const std::uint8_t* end = zip.data() + zip.size() - kEndSize;
    const std::size_t directory = LoadBytes<std::uint32_t>(end + 16);
    const Bytes entry(zip.begin() + static_cast<std::ptrdiff_t>(directory), zip.end() - kEndSize);
    Bytes result(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(directory));
    for (const std::string& name : names) {
        Bytes named = entry;
        std::ranges::copy(name, named.begin() + kHeaderSize);
        Append(result, named);
    }
    Bytes tail(end, end + kEndSize);
    StoreBytes(&tail[8], static_cast<std::uint16_t>(names.size()));
    StoreBytes(&tail[10], static_cast<std::uint16_t>(names.size()));
    StoreBytes(&tail[12], static_cast<std::uint32_t>(result.size() - directory));
    Append(result, tail);
    return result;
}

TEST_F(Zip, AnInnerZipFileThatManyEntriesNameIsMountedOnce) {
    const std::string inner(AsText(MakeZip({{"inner.txt", "inner"}})));
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) names.push_back(fmt::format("{:04}.zip", i));
    mGame.Write("a.zip", WithNamesOfOneEntry(MakeZip({{"0000.zip", inner}}), names));
    mGame.GetDirectory().ScanArchives();
    const FileSys_Directory* outer = mGame.GetDirectory().GetChild(0);
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->ListFiles("*.zip").size(), names.size());
    EXPECT_EQ(outer->GetChildNames(), (std::set<String>{"0000.zip\\"}));
    EXPECT_EQ(Read("inner.txt"), "inner");
}

// An inner zip file is read from its end in small steps back. Compressed, it is inflated about once for them
// rather than once a step, which took 16 MB of zeros, some 16 KB in the zip file, from the start a hundred
// and seventy times.
TEST_F(Zip, AnInnerZipFileIsInflatedAboutOnceToBeMounted) {
    const std::string inner =
        std::string(16 << 20, '\0') + std::string(AsText(MakeZip({{"inner.txt", "in"}})));
    mGame.Write("a.zip", MakeZip({{"in.zip", inner}}));
    const auto timed = [](const auto& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::steady_clock::now() - start;
    };
    const auto mount = timed([&] { mGame.GetDirectory().ScanArchives(); });
    EXPECT_EQ(Read("inner.txt"), "in");
    const auto inflation = timed([&] { EXPECT_EQ(mFiles.ReadFile("in.zip")->size(), inner.size()); });
    EXPECT_LT(mount, 4 * inflation);
}

// An archive inside is read in any order that its resources are asked for: a read back, or far on, starts
// from a point of the inflation near it, where each read back inflated the archive again from its start.
TEST_F(Zip, AnArchiveInsideIsReadInAnyOrderWithoutInflatingItAgain) {
    ArchiveBuilder archive(ArchiveHeader::ePlain, false);
    Random::Seed(3);
    std::vector<std::string> contents(64, std::string(128 * 1024, ' '));
    for (std::size_t i = 0; i < contents.size(); ++i) {
        for (char& c : contents[i]) c = static_cast<char>('a' + Random::Next() % 16);
        archive.Add(fmt::format("{}.txt", i), AsBytes(contents[i]));
    }
    mGame.Write("a.zip", MakeZip({{"in.ksarch", std::string(AsText(*std::move(archive).Build()))}}));
    mGame.GetDirectory().ScanArchives();
    const auto timed = [](const auto& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::steady_clock::now() - start;
    };
    const auto inflation = timed([&] { EXPECT_TRUE(mFiles.ReadFile("in.ksarch")); });
    std::vector<std::size_t> order(contents.size());
    std::iota(order.begin(), order.end(), 0);
    for (std::size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[Random::Next() % (i + 1)]);
    const auto reads = timed([&] {
        for (const std::size_t i : order) EXPECT_EQ(Read(fmt::format("{}.txt", i)), contents[i]) << i;
    });
    EXPECT_LT(reads, 8 * inflation);

    // A step back to any place of an entry, past a restart point or before the first, finds its bytes.
    std::string noise(600000, ' ');
    for (char& c : noise) c = static_cast<char>(Random::Next());
    mGame.Write("b.zip", MakeZip({{"noise.bin", noise}}));
    mGame.GetDirectory().ScanArchives();
    const FilePtr file = mFiles.OpenFile("noise.bin", kFileModeRead);
    ASSERT_TRUE(file);
    for (const int position : {500000, 300000, 599990, 10, 270000}) {
        file->Seek(position, SeekOrigin::eStart);
        EXPECT_EQ(AsText(*file->ReadExactly(10)), noise.substr(position, 10)) << position;
    }
}

// Opening a pack of the game again scans its folder again.
TEST_F(Zip, AFolderScannedAgainMountsEachArchiveOnce) {
    ArchiveBuilder archive(ArchiveHeader::ePlain, false);
    archive.Add("b.txt", AsBytes("b"));
    mGame.Write("b.ksarch", *std::move(archive).Build());
    mGame.Write("a.zip", MakeZip({{"a.txt", "a"}}));
    for (int scan = 0; scan < 3; ++scan) mGame.GetDirectory().ScanArchives();
    EXPECT_TRUE(mGame.GetDirectory().GetChild(1));
    EXPECT_FALSE(mGame.GetDirectory().GetChild(2));
    EXPECT_EQ(Read("a.txt") + Read("b.txt"), "ab");
}

TEST_F(Zip, EightEntriesReadAndSeekIndependently) {
    ZipEntries entries;
    for (int i = 0; i < 8; ++i)
        entries.emplace_back(String(i), std::string(40000, 'a' + i) + String(i) + "end");
    mGame.Write("a.zip", MakeZip(entries));
    mGame.GetDirectory().ScanArchives();
    mGame.Remove("a.zip");

    std::vector<FilePtr> files;
    for (const auto& [name, content] : entries) files.push_back(mFiles.OpenFile(name, kFileModeRead));
    EXPECT_FALSE(mFiles.OpenFile("0", kFileModeRead));
    for (const int fromEnd : {5, 40004, 100}) {
        for (int i = 0; i < 8; ++i) {
            const int position = files[i]->Seek(fromEnd, SeekOrigin::eEnd);
            EXPECT_EQ(AsText(*files[i]->ReadExactly(5)), entries[i].second.substr(position, 5));
        }
    }
    files.pop_back();
    EXPECT_TRUE(mFiles.OpenFile("0", kFileModeRead));
}

// The zip library reads a header a few bytes at a time, and a zip file of seventy thousand entries took eight
// seconds to mount, reading its directory in a hundred calls to the file for each entry.
TEST_F(Zip, HeadersAreReadInFewCalls) {
    ZipEntries entries;
    for (int i = 0; i < 1000; ++i) entries.emplace_back(fmt::format("{:04}.txt", i), String(i));
    const Bytes zip = MakeZip(entries);
    int reads = 0;
    platform::ZipReader reader(
        [&](std::uint64_t position, std::span<std::uint8_t> buffer) {
            ++reads;
            return CopyBytes(buffer, std::span(zip).subspan(position));
        },
        zip.size());
    const std::vector<platform::ZipReader::Entry> listed = reader.ListEntries();
    ASSERT_EQ(listed.size(), entries.size());
    EXPECT_LT(reads, 20);

    reads = 0;
    Bytes content(3);
    ASSERT_TRUE(reader.OpenEntry(listed.back()) && reader.Read(content));
    EXPECT_EQ(AsText(content), "999");
    EXPECT_LE(reads, 3);
}

TEST_F(Zip, DamageIsReportedAndNeverReadAsData) {
    const std::string content = "some text, some text, some more text";
    const Bytes whole = MakeZip({{"a.txt", content}});
    mGame.Write("cut.zip", std::span(whole).first(whole.size() - 10));
    const auto openFiles = [] {
        return std::ranges::distance(std::filesystem::directory_iterator("/proc/self/fd"));
    };
    const auto openBefore = openFiles();
    mGame.GetDirectory().ScanArchives();
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Failed to open zip file: \"cut.zip\"."));
    // Nothing is read from it again, so it is not held open.
    EXPECT_EQ(openFiles(), openBefore);
    mGame.Remove("cut.zip");

    GetConsole().SetEnabled(false);
    for (std::size_t at = 0; at < whole.size(); ++at) {
        Bytes damaged = whole;
        damaged[at] ^= 0x81;
        mGame.Write("a.zip", damaged);
        DirectoryWin32 folder(mGame.GetEnginePath(), false);
        mFiles.AddDirectory(folder);
        folder.ScanArchives();
        EXPECT_THAT(Read("a.txt"), testing::AnyOf(content, "(none)")) << at;
    }
    GetConsole().SetEnabled(true);
}

// An entry of a method that no reader here decodes, or one that is enciphered, would give its stored bytes.
TEST_F(Zip, AnEntryThatCannotBeDecodedIsNeverReadAsData) {
    const Bytes zip = MakeZip({{"a.txt", std::string(1000, 'a')}});
    const std::size_t directory = LoadBytes<std::uint32_t>(&zip[zip.size() - 22 + 16]);
    constexpr std::size_t kFlags = 6, kMethod = 8, kCentralShift = 2;
    constexpr std::uint16_t kBzip2 = 12, kEnciphered = 1;
    for (const auto& [field, value] : {std::pair(kMethod, kBzip2), std::pair(kFlags, kEnciphered)}) {
        Bytes changed = zip;
        for (const std::size_t at : {field, directory + kCentralShift + field})
            StoreBytes(&changed[at], static_cast<std::uint16_t>(LoadBytes<std::uint16_t>(&zip[at]) | value));
        mGame.Write("a.zip", changed);
        DirectoryWin32 folder(mGame.GetEnginePath(), false);
        mFiles.AddDirectory(folder);
        folder.ScanArchives();
        const FilePtr file = mFiles.OpenFile("a.txt", kFileModeRead);
        Bytes first(1);
        EXPECT_EQ(file ? file->Read(first) : 0, 0) << field;
        EXPECT_EQ(Read("a.txt"), "(none)") << field;
    }
}

}  // namespace
}  // namespace kestrune
