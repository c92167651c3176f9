#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/path.h"

namespace kestrune::platform {
namespace {

// The home folder of the process's user, as the password entry gives it; empty when it has none.
std::string GetAccountHome() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? suggested : 4096);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < 1 << 20)
        buffer.resize(buffer.size() * 2);
    return found && found->pw_dir ? found->pw_dir : "";
}

std::string FromEnvironment(const char* name, const char* belowHome) {
    const char* home = std::getenv("HOME");
    const std::string folder =
        ChooseUserFolder(std::getenv(name), home, home && *home == '/' ? "" : GetAccountHome(), belowHome);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The engine's paths know no links, and it would take a ".." behind one as leading back out of the link
    // rather than out of the folder the link leads to, as the system does.
    const std::filesystem::path resolved = std::filesystem::canonical(folder, error);
    return ToEngineFolder(error ? folder : resolved.native());
}

}  // namespace

std::string ChooseUserFolder(const char* variable, const char* home, std::string_view accountHome,
                             std::string_view belowHome) {
    namespace fs = std::filesystem;
    if (variable && *variable == '/') return variable;
    if (home && *home == '/') return (fs::path(home) / belowHome).native();
    return (fs::path(accountHome.empty() ? "/tmp" : accountHome) / belowHome).native();
}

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
