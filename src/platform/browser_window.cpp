#include "platform/browser_window.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "platform/diagnostics.h"
#include "platform/percent_escape.h"
#include "platform/spawn_defaults.h"

extern char** environ;

namespace kestrune::platform {
namespace {

template <class Number>
Number ToNumber(std::string_view text) {
    Number value{};
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

class BrowserProgram final : public BrowserWindow {
public:
    BrowserProgram(pid_t process, int input, int output)
        : mProcess(process), mInput(input), mOutput(output) {}

    ~BrowserProgram() override {
        close(mInput);
        close(mOutput);
        // Closing its input ends the program; one that hangs is ended.
        for (int i = 0; i < 50; ++i) {
            if (waitpid(mProcess, nullptr, WNOHANG) == mProcess) return;
            usleep(20000);
        }
        kill(mProcess, SIGKILL);
        waitpid(mProcess, nullptr, 0);
    }

    bool Create(int width, int height, std::span<const Rect> shape, const Rect& area) override {
        std::string line = "create " + std::to_string(width) + " " + std::to_string(height);
        for (const int value : {area.mLeft, area.mTop, area.mRight, area.mBottom})
            line += " " + std::to_string(value);
        for (const Rect& rect : shape) {
            for (const int value : {rect.mLeft, rect.mTop, rect.mRight, rect.mBottom})
                line += " " + std::to_string(value);
        }
        mWidth = width;
        mHeight = height;
        return Send(line + "\n");
    }

    void Paint(std::span<const std::uint8_t> bgr, std::span<const WindowLabel> labels) override {
        if (bgr.size() != std::size_t(mWidth) * mHeight * 3) return;
        std::string message = "paint\n";
        message.append(reinterpret_cast<const char*>(bgr.data()), bgr.size());
        for (const WindowLabel& label : labels) {
            message += "label";
            for (const int value :
                 {label.mRect.mLeft, label.mRect.mTop, label.mRect.mRight, label.mRect.mBottom,
                  static_cast<int>(label.mColour), int(label.mbCentred), int(label.mbTransparent),
                  label.mFont.mHeight, int(label.mFont.mbBold)})
                message += " " + std::to_string(value);
            message +=
                " " + EscapeProtocolText(label.mFont.mFace) + " " + EscapeProtocolText(label.mText) + "\n";
        }
        Send(message + "show\n");
    }

    void Navigate(std::string_view address) override {
        Send("navigate " + EscapeProtocolText(address) + "\n");
    }
    void RunPageScript(std::string_view script) override {
        Send("script " + EscapeProtocolText(script) + "\n");
    }
    void Reload() override { Send("reload\n"); }
    void AnswerNavigation(std::uint64_t request, bool proceed) override {
        Send("answer " + std::to_string(request) + (proceed ? " 1\n" : " 0\n"));
    }
    void BeginMove() override { Send("move\n"); }
    void Minimise() override { Send("minimise\n"); }

    std::optional<BrowserEvent> WaitEvent(int milliseconds) override {
        for (;;) {
            const std::size_t end = mReceived.find('\n');
            if (end != std::string::npos) {
                const std::string line = mReceived.substr(0, end);
                mReceived.erase(0, end + 1);
                if (std::optional<BrowserEvent> event = Parse(line)) return event;
                continue;
            }
            if (mbGone) return BrowserEvent{};
            pollfd wait{mOutput, POLLIN, 0};
            const int ready = poll(&wait, 1, milliseconds);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return std::nullopt;
            char buffer[4096];
            const ssize_t count = read(mOutput, buffer, sizeof buffer);
            if (count <= 0) {
                mbGone = true;
                continue;
            }
            mReceived.append(buffer, static_cast<std::size_t>(count));
            milliseconds = 0;
        }
    }

private:
    bool Send(std::string_view data) {
        while (!data.empty() && !mbGone) {
            const ssize_t count = write(mInput, data.data(), data.size());
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                mbGone = true;
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(count));
        }
        return !mbGone;
    }

    static std::optional<BrowserEvent> Parse(std::string_view line) {
        using Kind = BrowserEvent::Kind;
        const std::vector<std::string_view> words = SplitProtocolLine(line);
        BrowserEvent event;
        const auto word = [&](std::size_t i) { return i < words.size() ? words[i] : std::string_view(); };
        if (word(0) == "navigation") {
            event = {Kind::eNavigation, UndoQueryEncoding(UnescapeProtocolText(word(3))),
                     UnescapeProtocolText(word(2)), ToNumber<std::uint64_t>(word(1))};
        } else if (word(0) == "title") {
            event = {Kind::eTitle, UnescapeProtocolText(word(1))};
        } else if (word(0) == "down" || word(0) == "up" || word(0) == "pointer") {
            event.mKind = word(0) == "down" ? Kind::eMouseDown
                          : word(0) == "up" ? Kind::eMouseUp
                                            : Kind::eMouseMove;
            event.mX = ToNumber<int>(word(1));
            event.mY = ToNumber<int>(word(2));
        } else if (word(0) == "active") {
            event = {Kind::eActivation};
            event.mX = ToNumber<int>(word(1));
        } else {
            // "ready" and anything newer than this side.
            return std::nullopt;
        }
        return event;
    }

    pid_t mProcess;
    int mInput;
    int mOutput;
    int mWidth = 0;
    int mHeight = 0;
    bool mbGone = false;
    std::string mReceived;
};

}  // namespace

std::unique_ptr<BrowserWindow> StartBrowserProgram(std::string_view hostProgramPath) {
    const std::string program(hostProgramPath);
    if (access(program.c_str(), X_OK) != 0) {
        WriteDebugLine("The browser program " + program + " cannot run: " + DescribeSystemError(errno));
        return nullptr;
    }
    int toProgram[2];
    int fromProgram[2];
    if (pipe2(toProgram, O_CLOEXEC) != 0) return nullptr;
    if (pipe2(fromProgram, O_CLOEXEC) != 0) {
        close(toProgram[0]);
        close(toProgram[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toProgram[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromProgram[1], 1);
    char* arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t process = 0;
    // Closing the program waits for its end and then may kill it, by its number.
    CollectOwnChildren();
    const SpawnDefaults defaults;
    const int failure = posix_spawn(&process, program.c_str(), &actions, defaults.Get(), arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toProgram[0]);
    close(fromProgram[1]);
    if (failure != 0) {
        close(toProgram[1]);
        close(fromProgram[0]);
        return nullptr;
    }
    // A program that ends early must not end the engine through a write to its pipe.
    IgnoreClosedPipes();
    return std::make_unique<BrowserProgram>(process, toProgram[1], fromProgram[0]);
}

std::string GetBrowserProgramPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : (self.parent_path() / "kestrune-browser").native();
}

std::vector<std::string_view> SplitProtocolLine(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string UndoQueryEncoding(std::string_view address) {
    const std::size_t query = address.find('?');
    if (query == std::string_view::npos) return std::string(address);
    return std::string(address.substr(0, query + 1)) + PercentDecode(address.substr(query + 1), " ");
}

std::string EscapeProtocolText(std::string_view text) {
    const std::string escaped =
        PercentEscape(text, [](unsigned char byte) { return byte <= ' ' || byte == 0x7F; });
    return escaped.empty() ? "%00" : escaped;
}

std::string UnescapeProtocolText(std::string_view text) {
    return text == "%00" ? std::string() : PercentDecode(text, "");
}

}  // namespace kestrune::platform
