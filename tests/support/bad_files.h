// Samples of every kind of file that the engine reads, made by its own writers, and the use that the engine
// makes of each once it has read one: the tests of damaged files and the fuzz targets share them. A use
// checks only what no file may break; anything else a reader may refuse.

#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "meta/stream_cipher.h"
#include "platform/image.h"
#include "platform/image_file.h"
#include "platform/sound_decoder.h"
#include "support/media_files.h"
#include "support/resource_fixture.h"
#include "support/save_fixture.h"
#include "support/script_fixture.h"

namespace kestrune {

// The same stream file in another of its forms: the magic replaced, and what follows it scrambled anew.
[[nodiscard]] Bytes InStreamForm(Bytes file, const StreamForm& form);
[[nodiscard]] const StreamForm& PlainStreamForm();
[[nodiscard]] bool IsEnciphered(ByteSpan file);

[[nodiscard]] Bytes WriteObject(ObjectRef object);
template <class T>
[[nodiscard]] Bytes WriteObject(T& object) {
    return WriteObject(ObjectRef{&object, &TypeOf<T>()});
}

// Reads the decoder to its end, with a bound far above what these small files hold.
void DrainSound(platform::SoundDecoder* decoder);

// Every resource type, through the object cache as a game loads it. A loaded object is written back, which
// walks all that it holds, and what the engine asks of its kind is asked: a voice is played, a floor's walk
// boxes are searched, a texture's levels are decoded and a font's glyphs measured.
class BadResourceFiles : public ResourceFixture {
protected:
    BadResourceFiles();
    ~BadResourceFiles() override;

    struct Sample {
        String mName;
        const MetaClassDescription* mpType = nullptr;
        Bytes mFile;
    };
    // One for each type that is read from a file of its own.
    [[nodiscard]] static std::vector<Sample> ResourceSamples();
    // A sample with something in it, where an empty object would leave its reader untried.
    [[nodiscard]] static std::optional<Bytes> RichSample(std::string_view extension);
    void LoadAndUse(const String& name, const MetaClassDescription& type, Bytes file);

    // An older layout of a type, which a record describes: the record's file and a body of that layout.
    struct VersionRecordCase {
        String mRecordName;
        Bytes mRecord;
        Bytes mOldFile;
    };
    [[nodiscard]] VersionRecordCase MakeVersionRecordCase();
    void UseVersionRecord(const VersionRecordCase& which, const Bytes& record);

    [[nodiscard]] static std::vector<std::pair<std::string_view, Bytes>> ArchiveSamples();
    void UseArchive(const Bytes& file);
    [[nodiscard]] static Bytes ZipSample();
    void UseZip(const Bytes& file);
};

// Scripts as the loader finds them, enciphered in whole blocks; compiled, never run, for a script may do
// anything once it runs.
class BadScriptFiles : public ScriptFixture {
protected:
    BadScriptFiles() : ScriptFixture({}) {}

    // Plain texts.
    [[nodiscard]] static std::vector<Bytes> ScriptSamples();
    // Loads the bytes as they stand, and enciphered as the engine's tools store a script.
    void UseScript(const Bytes& file);
};

[[nodiscard]] platform::Image SampleImage(int levels);
// The common image files, and DDS.
[[nodiscard]] std::vector<std::pair<platform::ImageFileType, Bytes>> ImageFileSamples();
[[nodiscard]] Bytes DdsSample();
void UseImageFile(platform::ImageFileType type, const Bytes& file);
void UseDds(const Bytes& file);
// The launcher's own decoder and its bitmaps: a skin image in a folder, made into regions.
[[nodiscard]] Bytes LauncherPngSample();
void UseLauncherPng(const Bytes& file);
void UseLauncherBitmap(std::string_view enginePath);

[[nodiscard]] std::vector<std::pair<SoundFileKind, Bytes>> SoundFileSamples();
void UseSoundFile(Bytes file);

// A save game, loaded as the running game loads one.
class BadSaveFiles : public SaveFixture {
protected:
    [[nodiscard]] Bytes MakeSave();
    void UseSave(const Bytes& file);
};

}  // namespace kestrune
