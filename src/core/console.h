// All diagnostic text goes through the one console, line by line. Lines of level 0 reach the debugger output;
// listeners get every line. Any thread may write.
//
//     Log("Unable to open \"{}\".\n", name);
//     Log(Channel::kFileSystem.AtLevel(1), "Removing {}\n", path);

#pragma once

#include <fmt/core.h>

#include <deque>
#include <mutex>
#include <string_view>

#include "core/linked_list.h"
#include "core/string.h"

namespace kestrune {

// Where a line belongs and how much it matters: the higher the level, the less.
struct Channel {
    [[nodiscard]] constexpr Channel AtLevel(int level) const { return {mName, level}; }

    static const Channel kNone, kCache, kDialogSystem, kFileSystem, kRender, kScriptError, kScriptOutput;

    std::string_view mName;
    int mLevel = 0;
};

inline constexpr Channel Channel::kNone{};
inline constexpr Channel Channel::kCache{"Cache"};
inline constexpr Channel Channel::kDialogSystem{"Dialog System"};
inline constexpr Channel Channel::kFileSystem{"FileSystem"};
inline constexpr Channel Channel::kRender{"Render"};
inline constexpr Channel Channel::kScriptError{"ScriptError"};
inline constexpr Channel Channel::kScriptOutput{"ScriptOutput"};

struct ConsoleLine {
    String mText;
    Channel mChannel;
};

class ConsoleListener : public ListNode<ConsoleListener> {
public:
    virtual ~ConsoleListener() = default;
    virtual void OnLine(const ConsoleLine& line) = 0;
};

class ConsoleBase {
public:
    // A longer line goes on in the next one.
    static constexpr std::size_t kMaxLineLength = 2027;
    static constexpr std::size_t kRecentLineCount = 64;

    // A line may be written in pieces. It gets the channel of the piece that completes it.
    void Write(Channel channel, std::string_view text);

    // A disabled console drops everything.
    void SetEnabled(bool enabled);

    void AddListener(ConsoleListener& listener);
    void RemoveListener(ConsoleListener& listener);

    // Oldest first.
    [[nodiscard]] std::deque<ConsoleLine> GetRecentLines() const;

private:
    void CompleteLine(Channel channel);

    // Recursive, because a listener may write.
    mutable std::recursive_mutex mMutex;
    LinkedList<ConsoleListener> mListeners;
    std::deque<ConsoleLine> mRecentLines;
    String mCurrentLine;
    bool mbEnabled = true;
};

[[nodiscard]] ConsoleBase& GetConsole();

template <class... Args>
void Log(Channel channel, fmt::format_string<Args...> format, Args&&... args) {
    GetConsole().Write(channel, fmt::vformat(format, fmt::make_format_args(args...)));
}

template <class... Args>
void Log(fmt::format_string<Args...> format, Args&&... args) {
    Log(Channel::kNone, format, std::forward<Args>(args)...);
}

// The system's text for an error code; for 0, that of the calling thread's last error.
[[nodiscard]] String FormatWindowsError(int code = 0);

// Reports the calling thread's last system error.
void LogWindowsError();

}  // namespace kestrune
