// kestrune-pack SOURCE GAME: makes GAME/Pack from the files below SOURCE. Lua scripts are enciphered into
// ".lenc" files, and every other file is copied as it is.

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/blowfish.h"
#include "platform/disk.h"
#include "platform/host_file.h"
#include "platform/path.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrune;

// The folder as the engine writes it, and the name as it stands.
std::string EnginePath(const fs::path& hostPath) {
    return platform::ToEngineFolder(hostPath.parent_path().native()) + hostPath.filename().native();
}

bool ReadWhole(const fs::path& path, Bytes& bytes) {
    platform::HostFile file;
    if (!file.Open(EnginePath(path), platform::HostFile::Mode::eRead)) return false;
    const std::int64_t size = file.GetSize();
    if (size < 0) return false;
    bytes.resize(static_cast<std::size_t>(size));
    return file.Read(0, bytes) == size;
}

bool WriteWhole(const fs::path& path, ByteSpan bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    platform::HostFile file;
    return file.Open(EnginePath(path), platform::HostFile::Mode::eReplace) &&
           file.Write(0, bytes) == static_cast<std::int64_t>(bytes.size()) && file.Close();
}

bool PackFile(const fs::path& source, const fs::path& relative, const fs::path& pack) {
    Bytes bytes;
    if (!ReadWhole(source, bytes)) return false;
    fs::path target = pack / relative;
    if (source.extension() == ".lua") {
        GetEngineCipher().EncryptWholeBlocks(bytes);
        target.replace_extension(".lenc");
    }
    return WriteWhole(target, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: kestrune-pack SOURCE GAME\n");
        return 2;
    }
    (void)GetEngineCipher();
    const fs::path source = fs::absolute(argv[1]);
    const fs::path pack = fs::absolute(argv[2]) / "Pack";
    std::error_code error;
    if (!fs::is_directory(source, error)) {
        std::fprintf(stderr, "kestrune-pack: %s is no folder\n", argv[1]);
        return 1;
    }
    fs::create_directories(pack, error);
    int failures = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source, error)) {
        if (!entry.is_regular_file()) continue;
        if (!PackFile(entry.path(), fs::relative(entry.path(), source), pack)) {
            std::fprintf(stderr, "kestrune-pack: cannot pack %s\n", entry.path().c_str());
            ++failures;
        }
    }
    return failures == 0 && !error ? 0 : 1;
}
