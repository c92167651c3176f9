// kestrune-pack SOURCE GAME [--archive]: makes GAME/Pack from the files below SOURCE. Lua scripts are
// enciphered into ".lenc" files, and every other file is taken as it is. The files are copied one by one, or
// with --archive all go into one packed archive, "data.ksarch", in blocks and enciphered. The default
// property file of each agent module, of the look-at module and of the presentation of dialog choices are
// added below "Properties/Modules", and the window's and automatic acting's preferences,
// "prefs_gamewindow.prop" and "prefs_auto_acting.prop", below "Properties/Preferences", unless the source has
// its own.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "acting/procedural_look_at.h"
#include "acting/style_guide.h"
#include "app/game_engine.h"
#include "core/blowfish.h"
#include "dlg/dlg.h"
#include "dlg/nodes/dlg_node_choices.h"
#include "files/archive_format.h"
#include "meta/meta_stream.h"
#include "meta/operations.h"
#include "platform/disk.h"
#include "platform/host_file.h"
#include "platform/path.h"
#include "props/property_set.h"
#include "render/render_device.h"
#include "resource/obj_cache_mgr.h"
#include "scene/agent_modules.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrune;

constexpr std::string_view kArchiveName = "data.ksarch";

bool ReadWhole(const fs::path& path, Bytes& bytes) {
    platform::HostFile file;
    if (!file.Open(platform::ToEnginePath(path.native()), platform::HostFile::Mode::eRead)) return false;
    const std::int64_t size = file.GetSize();
    if (size < 0) return false;
    bytes.resize(static_cast<std::size_t>(size));
    return file.Read(0, bytes) == size;
}

bool WriteWhole(const fs::path& path, ByteSpan bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    platform::HostFile file;
    return file.Open(platform::ToEnginePath(path.native()), platform::HostFile::Mode::eReplace) &&
           file.Write(0, bytes) == static_cast<std::int64_t>(bytes.size()) && file.Close();
}

// The file as the game holds it, and its path there. False when it cannot be read.
bool PrepareFile(const fs::path& source, fs::path& relative, Bytes& bytes) {
    if (!ReadWhole(source, bytes)) return false;
    if (IsEqualNoCase(source.extension().native(), ".lua")) {
        GetEngineCipher().EncryptWholeBlocks(bytes);
        relative.replace_extension(".lenc");
    }
    return true;
}

Bytes PropertySetBytes(PropertySet& set) {
    MetaStream stream;
    stream.OpenMemoryForWriting();
    if (!Succeeded(Meta::Serialize(ObjectRef{&set, FindType<PropertySet>()}, stream))) return {};
    return stream.CloseToMemory();
}

// Adds the files below the folder to the list, in the order in which the folders list them, and answers
// whether every folder could be read; one that cannot be read is named, and the others are listed all the
// same. Links to folders are not followed, and the pack that is being made, which a game inside its source
// has, is no part of the source.
bool ListFiles(const fs::path& folder, const fs::path& pack, std::vector<fs::path>& files) {
    bool whole = true;
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        // An entry that cannot be looked at, such as a broken link, is no file to pack.
        std::error_code ignored;
        if (fs::equivalent(entry->path(), pack, ignored)) continue;
        if (fs::is_directory(entry->symlink_status(ignored))) {
            whole = ListFiles(entry->path(), pack, files) && whole;
        } else if (entry->is_regular_file(ignored)) {
            files.push_back(entry->path());
        }
    }
    if (!error) return whole;
    std::fprintf(stderr, "kestrune-pack: cannot read %s: %s\n", folder.c_str(), error.message().c_str());
    return false;
}

// The default property files that the source does not bring: one for each agent module, that of the
// presentation of dialog choices, and the window's preferences.
bool AddDefaultFiles(std::span<const fs::path> sourceFiles, const fs::path& pack, ArchiveBuilder* archive) {
    GameEngine::RegisterAllTypes();
    // Module files name their parent modules through handles, which need a cache to hold them.
    std::optional<ObjCacheMgr> cache;
    if (!ObjCacheMgr::Get()) cache.emplace();
    std::vector<std::string> present;
    for (const fs::path& file : sourceFiles) present.push_back(String(file.filename().native()).LowerCopy());
    const auto add = [&](const fs::path& folder, std::string_view name, ByteSpan bytes) {
        if (std::ranges::find(present, std::string(name)) != present.end()) return true;
        if (bytes.empty()) return false;
        const fs::path relative = fs::path("Properties") / folder / std::string(name);
        if (archive) {
            archive->Add(relative.generic_string(), bytes);
            return true;
        }
        return WriteWhole(pack / relative, bytes);
    };
    bool modules = AgentModules::WriteDefaultFiles(
        [&](std::string_view name, ByteSpan bytes) { return add("Modules", name, bytes); });
    PropertySet lookAt;
    Procedural_LookAt::FillModuleDefaults(lookAt);
    modules &= add("Modules", Procedural_LookAt::kModuleFile, PropertySetBytes(lookAt));
    PropertySet choices;
    FillChoicePresentationDefaults(choices);
    modules &= add("Modules", kChoicePresentationFile, PropertySetBytes(choices));
    PropertySet window;
    RenderDevice::FillWindowPreferences(window);
    PropertySet acting;
    StyleGuide::FillDefaultAutoActingPreferences(acting);
    const bool preferences =
        add("Preferences", "prefs_gamewindow.prop", PropertySetBytes(window)) &&
        add("Preferences", StyleGuide::kAutoActingPreferencesFile, PropertySetBytes(acting));
    return preferences && modules;
}

int Usage() {
    std::fprintf(stderr, "Usage: kestrune-pack SOURCE GAME [--archive]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const bool archive = argc == 4 && std::string_view(argv[3]) == "--archive";
    if (argc != 3 && !archive) return Usage();
    (void)GetEngineCipher();
    const fs::path source = fs::absolute(argv[1]);
    const fs::path pack = fs::absolute(argv[2]) / "Pack";
    std::error_code error;
    if (!fs::is_directory(source, error)) {
        std::fprintf(stderr, "kestrune-pack: %s is no folder\n", argv[1]);
        return 1;
    }
    fs::create_directories(pack, error);
    ArchiveBuilder builder(ArchiveHeader::eBlocks, true);
    std::vector<fs::path> files;
    int failures = ListFiles(source, pack, files) ? 0 : 1;
    for (const fs::path& file : files) {
        std::error_code pathError;
        fs::path relative = fs::relative(file, source, pathError);
        Bytes bytes;
        bool packed = !pathError && PrepareFile(file, relative, bytes);
        if (packed && archive) {
            builder.Add(relative.generic_string(), bytes);
        } else if (packed) {
            packed = WriteWhole(pack / relative, bytes);
        }
        if (!packed) {
            std::fprintf(stderr, "kestrune-pack: cannot pack %s\n", file.c_str());
            ++failures;
        }
    }
    if (!AddDefaultFiles(files, pack, archive ? &builder : nullptr)) {
        std::fprintf(stderr, "kestrune-pack: cannot write the default property files\n");
        ++failures;
    }
    if (archive) {
        const std::optional<Bytes> bytes = std::move(builder).Build();
        if (!bytes || !WriteWhole(pack / kArchiveName, *bytes)) {
            std::fprintf(stderr, "kestrune-pack: cannot write %s\n", (pack / kArchiveName).c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
