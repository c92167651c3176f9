#include "core/console.h"

#include <utility>

#include "platform/diagnostics.h"

namespace kestrune {
namespace {

constexpr int kDebuggerThreshold = 0;

}  // namespace

void ConsoleBase::Write(Channel channel, std::string_view text) {
    const std::scoped_lock lock(mMutex);
    if (!mbEnabled) return;
    for (const char c : text) {
        if (c == '\n' || mCurrentLine.size() == kMaxLineLength) CompleteLine(channel);
        if (c != '\n') mCurrentLine += c;
    }
}

void ConsoleBase::CompleteLine(Channel channel) {
    const ConsoleLine line{std::exchange(mCurrentLine, {}), channel};
    if (mRecentLines.size() == kRecentLineCount) mRecentLines.pop_front();
    mRecentLines.push_back(line);

    if (channel.mLevel <= kDebuggerThreshold) platform::WriteDebugLine(line.mText);
    mListeners.ForEach([&](ConsoleListener& listener) { listener.OnLine(line); });
}

void ConsoleBase::SetEnabled(bool enabled) {
    const std::scoped_lock lock(mMutex);
    mbEnabled = enabled;
}

void ConsoleBase::AddListener(ConsoleListener& listener) {
    const std::scoped_lock lock(mMutex);
    mListeners.PushBack(&listener);
}

void ConsoleBase::RemoveListener(ConsoleListener& listener) {
    const std::scoped_lock lock(mMutex);
    mListeners.Remove(&listener);
}

std::deque<ConsoleLine> ConsoleBase::GetRecentLines() const {
    const std::scoped_lock lock(mMutex);
    return mRecentLines;
}

ConsoleBase& GetConsole() {
    // Never destroyed, so that it can be written to at any time.
    static auto& console = *new ConsoleBase;
    return console;
}

String FormatWindowsError(int code) {
    return platform::DescribeSystemError(code != 0 ? code : platform::GetLastSystemError());
}

void LogWindowsError() {
    const int code = platform::GetLastSystemError();
    Log("WINDOWS ERROR: ({}){}\n", code, FormatWindowsError(code));
}

}  // namespace kestrune
