// Opening 4,000 files of 16 KB by name and reading them in order: from a compressed archive through the
// search list, against PhysicsFS with the same files in a zip.

#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <physfs.h>

#include <random>

#include "files/archive_format.h"
#include "support/game_folder.h"
#include "support/zip_tool.h"

namespace kestrune {
namespace {

constexpr int kFileCount = 4000;
constexpr int kFileSize = 16384;

// Words from a small vocabulary, which compress to about a third.
const ZipEntries& GetFiles() {
    static const ZipEntries files = [] {
        std::mt19937 random(1);
        std::vector<std::string> words(1000);
        for (std::string& word : words) {
            for (int length = 3 + random() % 8; length > 0; --length) word += 'a' + random() % 26;
        }
        ZipEntries result;
        for (int i = 0; i < kFileCount; ++i) {
            std::string text;
            while (text.size() < kFileSize) text += words[random() % (1 + random() % words.size())] + ' ';
            result.emplace_back(fmt::format("file{:04}.txt", i), text.substr(0, kFileSize));
        }
        return result;
    }();
    return files;
}

void Engine(benchmark::State& state) {
    static const Bytes archive = [] {
        ArchiveBuilder builder(ArchiveHeader::eBlocks, false);
        for (const auto& [name, text] : GetFiles()) builder.Add(name, AsBytes(text));
        return *std::move(builder).Build();
    }();
    GameFolder game;
    game.Write("data.ksarch", archive);
    game.GetDirectory().ScanArchives();

    Bytes buffer(kFileSize);
    for (auto _ : state) {
        for (const auto& [name, text] : GetFiles()) {
            if (GetFileSystem().OpenFile(name, kFileModeRead)->Read(buffer) != kFileSize)
                state.SkipWithError("short");
        }
    }
}

void Baseline(benchmark::State& state) {
    static const Bytes zip = MakeZip(GetFiles());
    const TempFolder folder;
    folder.Write("data.zip", zip);
    PHYSFS_init(nullptr);
    PHYSFS_mount(folder.GetHostPath("data.zip").c_str(), nullptr, 0);

    Bytes buffer(kFileSize);
    for (auto _ : state) {
        for (const auto& [name, text] : GetFiles()) {
            PHYSFS_File* file = PHYSFS_openRead(name.c_str());
            if (PHYSFS_readBytes(file, buffer.data(), kFileSize) != kFileSize) state.SkipWithError("short");
            PHYSFS_close(file);
        }
    }
    PHYSFS_deinit();
}

BENCHMARK(Engine)->Name("ArchiveRead/engine");
BENCHMARK(Baseline)->Name("ArchiveRead/baseline");

}  // namespace
}  // namespace kestrune
