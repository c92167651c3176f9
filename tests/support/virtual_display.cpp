#include "support/virtual_display.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/window.h"

// Last, since they define words such as None as macros.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

extern char** environ;

namespace kestrune {

pid_t Spawn(std::vector<std::string> words) {
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t process = 0;
    if (posix_spawnp(&process, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0) return 0;
    return process;
}

bool RunToEnd(std::vector<std::string> words) {
    const pid_t process = Spawn(std::move(words));
    int status = 0;
    return process > 0 && waitpid(process, &status, 0) == process && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The server picks a display that no other has, and writes its number on the pipe once it listens there, so
// that tests that start displays at once never share one.
VirtualDisplay::VirtualDisplay(int width, int height) : mWidth(width), mHeight(height) {
    using namespace std::chrono_literals;
    int pipe[2];
    if (::pipe(pipe) != 0) return;
    mProcess = Spawn({"Xvfb", "-displayfd", std::to_string(pipe[1]), "-screen", "0",
                      std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"});
    close(pipe[1]);
    std::string number;
    char digit = 0;
    while (mProcess > 0 && read(pipe[0], &digit, 1) == 1 && digit != '\n') number += digit;
    close(pipe[0]);
    if (number.empty()) return;
    mName = ":" + number;
    for (int i = 0; i < 100 && !(mpDisplay = XOpenDisplay(mName.c_str())); ++i)
        std::this_thread::sleep_for(50ms);
}

VirtualDisplay::~VirtualDisplay() {
    if (mpDisplay) XCloseDisplay(mpDisplay);
    if (mProcess > 0) {
        kill(mProcess, SIGTERM);
        waitpid(mProcess, nullptr, 0);
    }
}

std::vector<std::uint32_t> VirtualDisplay::Screenshot() const {
    XImage* image =
        XGetImage(mpDisplay, DefaultRootWindow(mpDisplay), 0, 0, mWidth, mHeight, AllPlanes, ZPixmap);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < mHeight; ++y) {
        for (int x = 0; x < mWidth; ++x)
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return pixels;
}

// The server forgets a mode that a client made once that client's connection closes, so this one's stays
// open.
bool VirtualDisplay::AddModes(std::span<const Mode> modes) {
    if (!mpDisplay) return false;
    const Window root = DefaultRootWindow(mpDisplay);
    XRRScreenResources* resources = XRRGetScreenResources(mpDisplay, root);
    if (!resources || resources->noutput < 1) return false;
    for (const Mode& mode : modes) {
        std::string name = std::to_string(mode.mWidth) + "x" + std::to_string(mode.mHeight) + "_" +
                           std::to_string(mode.mRate);
        XRRModeInfo info{};
        info.width = static_cast<unsigned>(mode.mWidth);
        info.height = static_cast<unsigned>(mode.mHeight);
        info.hTotal = info.width;
        info.vTotal = info.height;
        info.dotClock =
            static_cast<unsigned long>(info.hTotal) * info.vTotal * static_cast<unsigned>(mode.mRate);
        info.name = name.data();
        info.nameLength = static_cast<unsigned>(name.size());
        XRRAddOutputMode(mpDisplay, resources->outputs[0], XRRCreateMode(mpDisplay, root, &info));
    }
    XRRFreeScreenResources(resources);
    XSync(mpDisplay, False);
    return true;
}

namespace {

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

}  // namespace

VideoOnDisplay::VideoOnDisplay(const VirtualDisplay& display)
    : mDisplay(Environment("DISPLAY")), mDriver(Environment("SDL_VIDEODRIVER")) {
    platform::ShutdownVideo();
    setenv("DISPLAY", display.GetName().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
}

VideoOnDisplay::~VideoOnDisplay() {
    platform::ShutdownVideo();
    Restore("DISPLAY", mDisplay);
    Restore("SDL_VIDEODRIVER", mDriver);
}

DisplayOfThreeSizes::DisplayOfThreeSizes() {
    constexpr VirtualDisplay::Mode kModes[] = {{800, 600, 60}, {800, 600, 75}, {640, 480, 60}};
    if (mDisplay.AddModes(kModes)) mVideo.emplace(mDisplay);
}

}  // namespace kestrune
