#include "platform/user_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/path.h"

namespace kestrune::platform {
namespace {

std::string FromEnvironment(const char* name, const char* belowHome) {
    namespace fs = std::filesystem;
    const char* value = std::getenv(name);
    fs::path folder;
    if (value && *value == '/') {
        folder = value;
    } else {
        const char* home = std::getenv("HOME");
        folder = fs::path(home && *home ? home : "/tmp") / belowHome;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    return ToEngineFolder(folder.native());
}

}  // namespace

std::string GetDocumentsFolder() {
    return FromEnvironment("XDG_DOCUMENTS_DIR", "Documents");
}

std::string GetConfigFolder() {
    return FromEnvironment("XDG_CONFIG_HOME", ".config");
}

std::string GetExecutablePath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    std::string engine = ToEngineFolder(path.native());
    if (!engine.empty() && engine.back() == '\\') engine.pop_back();
    return engine;
}

int GetProcessorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace kestrune::platform
