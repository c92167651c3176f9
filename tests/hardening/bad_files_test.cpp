// Damaged copies of every kind of file that the engine reads, loaded and used: a reader may refuse them, but
// must not crash, hang, or make room for what the file only claims to hold. The samples are made by the
// engine's own writers, and a stream file that the engine enciphers is damaged behind the cipher as well.
//
// CI runs a short round. KESTRUNE_MUTATIONS sets the mutations of each kind for a long one, and
// KESTRUNE_MUTATION_SEED repeats the case that a failure names.

#include <gtest/gtest.h>

#include "support/bad_files.h"
#include "support/mutation.h"
#include "support/reader_limits.h"
#include "support/temp_folder.h"

namespace kestrune {
namespace {

// Mutates the plain form of a stream file; for one that is stored enciphered, each damaged file is loaded
// enciphered too.
void MutateStream(std::string_view kind, const Bytes& sample, const std::function<void(Bytes)>& use) {
    if (!IsEnciphered(sample)) return MutateAndUse(kind, sample, use);
    MutateAndUse(kind, InStreamForm(sample, PlainStreamForm()), [&](Bytes file) {
        use(file);
        use(InStreamForm(std::move(file), StreamForm::GetCurrent()));
    });
}

using BadFiles = BadResourceFiles;

TEST_F(BadFiles, EveryResourceType) {
    int kinds = 0;
    for (Sample& sample : ResourceSamples()) {
        if (sample.mFile.empty()) {
            ADD_FAILURE() << sample.mName << " has no sample.";
            continue;
        }
        MutateStream(sample.mName.Extension(), sample.mFile,
                     [&](Bytes file) { LoadAndUse(sample.mName, *sample.mpType, std::move(file)); });
        ++kinds;
    }
    EXPECT_GE(kinds, 20);
}

// An older layout of a type, described by its record, reads a body of the current one.
TEST_F(BadFiles, VersionRecords) {
    const VersionRecordCase which = MakeVersionRecordCase();
    MutateStream("vers", which.mRecord, [&](Bytes file) { UseVersionRecord(which, file); });
}

TEST_F(BadFiles, Archives) {
    for (const auto& [kind, sample] : ArchiveSamples()) {
        MutateAndUse(kind, sample, [&](Bytes file) { UseArchive(file); });
    }
}

TEST_F(BadFiles, ZipFiles) {
    MutateAndUse("zip", ZipSample(), [&](Bytes file) { UseZip(file); });
}

TEST(BadImages, EveryImageFile) {
    constexpr std::string_view kKinds[] = {"bmp", "png", "jpeg", "tga"};
    for (const auto& [type, sample] : ImageFileSamples()) {
        MutateAndUse(kKinds[int(type)], sample, [type = type](Bytes file) { UseImageFile(type, file); });
    }
    MutateAndUse("dds", DdsSample(), [](Bytes file) { UseDds(file); });
    // The launcher's own decoder, on what the image layer writes, and its bitmaps from a folder.
    MutateAndUse("launcher png", LauncherPngSample(), [](Bytes file) { UseLauncherPng(file); });
    const TempFolder folder;
    for (const auto& [type, name] : {std::pair{platform::ImageFileType::eBmp, "skin.bmp"},
                                     {platform::ImageFileType::ePng, "skin.png"}}) {
        MutateAndUse(std::string("launcher ") + name, platform::EncodeImageFile(SampleImage(1), type),
                     [&, name = name](Bytes file) {
                         folder.Write(name, file);
                         UseLauncherBitmap(folder.GetEnginePath() + name);
                     });
    }
}

TEST(BadSounds, EverySoundFile) {
    constexpr std::string_view kKinds[] = {"wav", "aiff", "ogg", "mp3"};
    for (const auto& [kind, sample] : SoundFileSamples()) {
        MutateAndUse(kKinds[int(kind)], sample, [](Bytes file) { UseSoundFile(std::move(file)); });
    }
}

using BadScripts = BadScriptFiles;

TEST_F(BadScripts, EncipheredScripts) {
    int i = 0;
    for (const Bytes& sample : ScriptSamples()) {
        MutateAndUse("lenc " + std::to_string(i++), sample, [&](Bytes file) { UseScript(file); });
    }
}

using BadSaves = BadSaveFiles;

TEST_F(BadSaves, SaveGames) {
    MutateStream("save", MakeSave(), [&](Bytes file) { UseSave(file); });
}

}  // namespace
}  // namespace kestrune
