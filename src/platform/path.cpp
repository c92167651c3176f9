#include "platform/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "platform/ascii.h"

namespace kestrune::platform {
namespace {

using std::chrono::nanoseconds;
using namespace std::chrono_literals;

constexpr std::string_view kSeparators = "\\/";
constexpr std::pair<char, std::string_view> kEscapes[] = {
    {'.', "%2e"}, {'\\', "%5c"}, {';', "%3b"}, {'%', "%25"}};

// Empty for a character that stands for itself.
std::string_view EscapeOf(char c) {
    const auto* escape = std::ranges::find(kEscapes, c, &std::pair<char, std::string_view>::first);
    return escape != std::end(kEscapes) ? escape->second : std::string_view();
}

std::string Lowered(std::string text) {
    std::ranges::transform(text, text.begin(), ToLower);
    return text;
}

std::string Unescaped(std::string_view name) {
    std::string result;
    while (!name.empty()) {
        const auto* escape =
            std::ranges::find_if(kEscapes, [&](const auto& e) { return name.starts_with(e.second); });
        const bool escaped = escape != std::end(kEscapes);
        result += escaped ? escape->first : name.front();
        name.remove_prefix(escaped ? escape->second.size() : 1);
    }
    return result;
}

bool HostPathExists(const std::string& hostPath) {
    return access(hostPath.c_str(), F_OK) == 0;
}

std::vector<FolderEntry> ListHostFolder(const std::string& hostFolder) {
    std::vector<FolderEntry> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(hostFolder, error), end; it != end; it.increment(error)) {
        entries.push_back({it->path().filename(), it->is_directory(error)});
    }
    std::ranges::sort(entries, [](const FolderEntry& a, const FolderEntry& b) {
        if (std::ranges::equal(a.mName, b.mName, {}, ToLower, ToLower)) return a.mName < b.mName;
        const auto rank = [](char c) { return static_cast<unsigned char>(ToLower(c)); };
        return std::ranges::lexicographical_compare(a.mName, b.mName, {}, rank, rank);
    });
    return entries;
}

nanoseconds ToDuration(const timespec& time) {
    return std::chrono::seconds(time.tv_sec) + nanoseconds(time.tv_nsec);
}

// The spellings of one folder's names. It is listed again only when its time of change has moved.
class FolderIndex {
public:
    std::optional<std::string> Find(const std::string& hostFolder, const std::string& name) {
        struct stat status;
        if (stat(hostFolder.c_str(), &status) != 0) return std::nullopt;
        if (mStamp != StampOf(status)) Refresh(hostFolder, status);
        const auto found = mSpellings.find(Lowered(name));
        return found != mSpellings.end() ? std::optional(found->second) : std::nullopt;
    }

private:
    using Stamp = std::tuple<dev_t, ino_t, nanoseconds>;

    static Stamp StampOf(const struct stat& status) {
        return {status.st_dev, status.st_ino, ToDuration(status.st_ctim)};
    }

    void Refresh(const std::string& hostFolder, const struct stat& status) {
        // File times move in steps. While the step of the last change lasts, another change would get the
        // same time, so a listing made then must not be trusted afterwards.
        timespec now;
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        const nanoseconds step = status.st_ctim.tv_nsec == 0 ? nanoseconds(2s) : 10ms;
        const bool settled = std::chrono::abs(ToDuration(now) - ToDuration(status.st_ctim)) > step;
        mStamp = settled ? std::optional(StampOf(status)) : std::nullopt;

        mSpellings.clear();
        for (const FolderEntry& entry : ListHostFolder(hostFolder))
            mSpellings.emplace(Lowered(entry.mName), entry.mName);
    }

    std::optional<Stamp> mStamp;
    std::unordered_map<std::string, std::string> mSpellings;
};

class PathResolver {
public:
    struct Result {
        std::string mHostPath;
        bool mbExists = false;
    };

    Result Resolve(std::string_view path) {
        const bool hasDrive = path.size() >= 2 && path[1] == ':';
        if (path.empty() || path.find('\0') != path.npos || (hasDrive && ToLower(path[0]) != 'z')) return {};
        if (hasDrive) path.remove_prefix(2);
        const bool absolute = hasDrive || kSeparators.find(path.front()) != kSeparators.npos;

        const std::scoped_lock lock(mMutex);
        const std::size_t nameStart = path.find_last_of(kSeparators) + 1;
        const std::string_view folder = path.substr(0, nameStart);
        const Result hostFolder = absolute ? ResolveAbsoluteFolder(folder) : Walk({"./", true}, folder);
        return nameStart == path.size() ? hostFolder : Step(hostFolder, std::string(path.substr(nameStart)));
    }

    // The folder ends with a separator.
    void ForgetTree(const std::string& hostFolder) {
        const std::scoped_lock lock(mMutex);
        std::erase_if(mHostFolders, [&](const auto& known) { return known.second.starts_with(hostFolder); });
        std::erase_if(mIndices, [&](const auto& index) { return index.first.starts_with(hostFolder); });
    }

private:
    // Nearly every lookup is in one of a few folders, so the way to them is remembered.
    Result ResolveAbsoluteFolder(std::string_view folder) {
        const std::string key(folder);
        const auto known = mHostFolders.find(key);
        if (known != mHostFolders.end() && HostPathExists(known->second)) return {known->second, true};

        Result result = Walk({"/", true}, folder);
        if (result.mbExists) mHostFolders[key] = result.mHostPath;
        return result;
    }

    // The folder is empty or ends with a separator.
    Result Walk(Result at, std::string_view folder) {
        while (!folder.empty()) {
            const std::size_t length = folder.find_first_of(kSeparators);
            if (length > 0) {
                at = Step(std::move(at), std::string(folder.substr(0, length)));
                at.mHostPath += '/';
            }
            folder.remove_prefix(length + 1);
        }
        return at;
    }

    Result Step(Result folder, const std::string& name) {
        const std::string plainName = Unescaped(name);
        std::optional<std::string> spelling;
        if (folder.mbExists) spelling = FindSpelling(folder.mHostPath, name);
        if (folder.mbExists && !spelling && plainName != name)
            spelling = FindSpelling(folder.mHostPath, plainName);
        return {std::move(folder.mHostPath) + spelling.value_or(plainName), spelling.has_value()};
    }

    std::optional<std::string> FindSpelling(const std::string& hostFolder, const std::string& name) {
        if (HostPathExists(hostFolder + name)) return name;
        return mIndices[hostFolder].Find(hostFolder, name);
    }

    std::mutex mMutex;
    std::unordered_map<std::string, std::string> mHostFolders;
    std::unordered_map<std::string, FolderIndex> mIndices;
};

PathResolver& GetResolver() {
    static auto& resolver = *new PathResolver;
    return resolver;
}

PathResolver::Result Resolve(std::string_view path) {
    return GetResolver().Resolve(path);
}

}  // namespace

std::string ToHostPath(std::string_view path) {
    return Resolve(path).mHostPath;
}

std::string ToEngineFolder(std::string_view hostFolder) {
    std::string path = "z:";
    for (const char c : (std::filesystem::path(hostFolder) / "").lexically_normal().string()) {
        const std::string_view escape = EscapeOf(c);
        if (!escape.empty()) {
            path += escape;
        } else {
            path += c == '/' ? '\\' : ToLower(c);
        }
    }
    return path;
}

std::string ToEnginePath(std::string_view hostPath) {
    const std::filesystem::path host(hostPath);
    std::string path = ToEngineFolder(host.parent_path().native());
    const std::string name = host.filename().native();
    for (const char c : name) {
        const std::string_view escape = EscapeOf(c);
        if (escape.empty()) {
            path += c;
        } else {
            path += escape;
        }
    }
    return path;
}

std::vector<FolderEntry> ListFolder(std::string_view folder) {
    return ListHostFolder(ToHostPath(folder));
}

bool PathExists(std::string_view path) {
    return Resolve(path).mbExists;
}

void ForgetHostFolderTree(std::string_view hostFolder) {
    if (hostFolder.empty()) return;
    std::string folder(hostFolder);
    if (!folder.ends_with('/')) folder += '/';
    GetResolver().ForgetTree(folder);
}

bool LeavesFolder(std::string_view name) {
    // A longer component cannot stand for "." or "..", so that the name of a file costs no copy.
    constexpr std::size_t kLongestDots = std::string_view("%2e%2e").size();
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find_first_of(kSeparators, start), name.size());
        if (end - start <= kLongestDots) {
            const std::string component = Unescaped(name.substr(start, end - start));
            if (component == "." || component == "..") return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace kestrune::platform
