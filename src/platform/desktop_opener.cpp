#include "platform/desktop_opener.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/path.h"
#include "platform/spawn_defaults.h"

extern char** environ;

namespace kestrune::platform {
namespace {

// "scheme:" with a scheme of two or more letters; one letter would be a drive.
bool IsAddress(std::string_view target) {
    const std::size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = target[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (i > 0 && (c >= '0' && c <= '9')) || (i > 0 && (c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// Starts the program with the arguments and does not wait for it, as a double click does not: true when it
// started. A thread of its own collects the program's end, so that no finished child is left behind; where
// the system has no thread to give, the program runs all the same, and is collected when the engine ends.
bool Start(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const SpawnDefaults defaults;
    const int error = posix_spawnp(&child, argv[0], nullptr, defaults.Get(), argv.data(), environ);
    if (error != 0) {
        WriteDebugLine("Unable to start " + arguments[0] + ": " + DescribeSystemError(error));
        return false;
    }
    try {
        std::thread([child, name = arguments[0], target = arguments.back()] {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                WriteDebugLine(name + " could not open " + target);
        }).detach();
    } catch (const std::system_error& refused) {
        WriteDebugLine("Unable to wait for " + arguments[0] + ": " + refused.what());
    }
    return true;
}

}  // namespace

bool OpenWithDesktop(std::string_view target, std::string_view parameters) {
    if (target.empty()) return false;
    if (IsAddress(target)) return Start({"xdg-open", std::string(target)});

    // An absolute host path never begins with "-", so the opener cannot read it as an option.
    const std::string path = ToHostPath(target);
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        WriteDebugLine("The file " + std::string(target) + " does not exist");
        return false;
    }
    if (!parameters.empty() && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR)) {
        std::vector<std::string> arguments{path};
        for (std::string& word : SplitWords(parameters)) arguments.push_back(std::move(word));
        return Start(arguments);
    }
    return Start({"xdg-open", path});
}

}  // namespace kestrune::platform
