#include "platform/window.h"

#include "platform/graphics_device.h"
#include "platform/library_pins.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace kestrune::platform {
namespace {

SDL_Window* AsWindow(void* window) {
    return static_cast<SDL_Window*>(window);
}

bool gbProcessEnding = false;

// A function of the X library that SDL loaded, or null where SDL shows no X display.
void* FindDisplayFunction(const char* name) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return nullptr;
    // SDL holds the library, so what is found in it stays after this reference goes.
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!library) return nullptr;
    void* function = dlsym(library, name);
    dlclose(library);
    return function;
}

// The X library's handlers of a lost connection and of a request that the server refused, each of which ends
// the process when it returns; SDL's handler of the refused request ends it through the X library's.
XIOErrorHandler gpLibraryHandler = nullptr;
XErrorHandler gpLibraryErrorHandler = nullptr;
void (*gpDisplayLost)() = nullptr;

// Set while one of those handlers runs. It ends the process from inside the call to the display, in the
// middle of a frame, where the engine's state must not be destroyed: the process ends at once instead, with
// the X library's status 1.
bool gbEndingInDisplayCall = false;

void CallDisplayLost() {
    if (void (*lost)() = std::exchange(gpDisplayLost, nullptr)) lost();
}

template <class Handler, class... Arguments>
int CallLibraryHandler(Handler handler, Arguments... arguments) {
    if (!handler) return 0;
    gbEndingInDisplayCall = true;
    // Registered after every object that the exit would destroy, so that it comes first.
    std::atexit([] {
        if (!gbEndingInDisplayCall) return;
        std::fflush(nullptr);
        std::_Exit(1);
    });
    const int result = handler(arguments...);
    gbEndingInDisplayCall = false;
    return result;
}

int OnDisplayLost(Display* display) {
    CallDisplayLost();
    return CallLibraryHandler(gpLibraryHandler, display);
}

// As when a request names a window that another program destroyed. A refusal that SDL expects goes to the
// handler that it sets around that request, and never here. SDL's handler gives the display its mode back
// with requests of its own, on which the threaded X library can wait for ever from inside the handler; the
// process, whose preferences are written by then, ends when that handler has not returned within a few
// seconds.
int OnRequestRefused(Display* display, XErrorEvent* error) {
    CallDisplayLost();
    if (!gpLibraryErrorHandler) return 0;
    auto returned = std::make_shared<std::atomic<bool>>(false);
    // Without room for the thread the handler runs unwatched, since an exception cannot pass the X library.
    try {
        std::thread([returned] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            if (!returned->load()) std::_Exit(1);
        }).detach();
    } catch (const std::system_error&) {
    }
    const int result = CallLibraryHandler(gpLibraryErrorHandler, display, error);
    returned->store(true);
    return result;
}

// Puts the handler in front of the one that the X library has now, and keeps that one to go on with.
template <class Handler>
void HandleFirst(const char* setter, Handler handler, Handler& library) {
    using Set = Handler (*)(Handler);
    if (auto set = reinterpret_cast<Set>(FindDisplayFunction(setter))) {
        // Video that starts again finds its own handler there.
        const Handler previous = set(handler);
        if (previous != handler) library = previous;
    }
}

void WatchDisplay() {
    HandleFirst("XSetIOErrorHandler", OnDisplayLost, gpLibraryHandler);
    HandleFirst("XSetErrorHandler", OnRequestRefused, gpLibraryErrorHandler);
}

// SDL ignores the press of a button that it holds down, and a button released while another program had
// the pointer, as a window manager takes it to switch windows, stays down for it: the next press of that
// button would be lost. Each such button is released through the X server, after whatever it still has for
// the window, so that SDL lets it go and reports the release.
Uint32 gReleasesSent = 0;

void ReleaseButtonsHeldElsewhere() {
    const Uint32 held = SDL_GetMouseState(nullptr, nullptr);
    gReleasesSent &= held;
    if (held == 0) return;
    const Uint32 stale = held & ~SDL_GetGlobalMouseState(nullptr, nullptr) & ~gReleasesSent;
    SDL_Window* window = SDL_GetMouseFocus();
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (stale == 0 || !window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    using Send = Status (*)(Display*, ::Window, Bool, long, XEvent*);
    using Flush = int (*)(Display*);
    const auto send = reinterpret_cast<Send>(FindDisplayFunction("XSendEvent"));
    const auto flush = reinterpret_cast<Flush>(FindDisplayFunction("XFlush"));
    if (!send || !flush) return;
    // SDL's buttons 4 and 5 are the X server's 8 and 9.
    constexpr unsigned kXButtons[] = {1, 2, 3, 8, 9};
    for (int button = SDL_BUTTON_LEFT; button <= SDL_BUTTON_X2; ++button) {
        if ((stale & SDL_BUTTON(button)) == 0) continue;
        XEvent event{};
        event.xbutton = {.type = ButtonRelease,
                         .send_event = True,
                         .display = info.info.x11.display,
                         .window = info.info.x11.window,
                         .time = CurrentTime,
                         .button = kXButtons[button - 1],
                         .same_screen = True};
        send(info.info.x11.display, info.info.x11.window, False, ButtonReleaseMask, &event);
    }
    flush(info.info.x11.display);
    gReleasesSent |= stale;
}

// A window manager keeps a full-screen window over its display. Without one, another program may move or
// resize the window, after which the display would show the picture stretched into a part of it or shifted:
// the window is put back over the display at the size of its mode.
void KeepFullscreenOverDisplay(const SDL_Event& event) {
    if (event.type != SDL_WINDOWEVENT) return;
    const bool moved = event.window.event == SDL_WINDOWEVENT_MOVED;
    if (!moved && event.window.event != SDL_WINDOWEVENT_SIZE_CHANGED) return;
    SDL_Window* window = SDL_GetWindowFromID(event.window.windowID);
    SDL_DisplayMode mode{};
    SDL_Rect bounds{0, 0, 0, 0};
    if (!window || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0 ||
        SDL_GetWindowDisplayMode(window, &mode) != 0 ||
        SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &bounds) != 0)
        return;
    const std::pair<int, int> expected = moved ? std::pair{bounds.x, bounds.y} : std::pair{mode.w, mode.h};
    if (std::pair{event.window.data1, event.window.data2} == expected) return;
    // SDL leaves the place and size of a full-screen window to the window manager, so the X server is asked.
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    using MoveResize = int (*)(Display*, ::Window, int, int, unsigned, unsigned);
    const auto moveResize = reinterpret_cast<MoveResize>(FindDisplayFunction("XMoveResizeWindow"));
    if (!moveResize || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    moveResize(info.info.x11.display, info.info.x11.window, bounds.x, bounds.y, unsigned(mode.w),
               unsigned(mode.h));
}

bool StartVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    WatchDisplay();
    // Runs before the destructors of what was made before the video started, the engine's window among them.
    static const bool sbWatched = std::atexit([] { gbProcessEnding = true; }) == 0;
    (void)sbWatched;
    return true;
}

// The engine's virtual-key codes are those of the keyboards that its games were made for: letters and digits
// are their upper-case characters, the function keys and the keypad's digits run on from F1 and keypad 1, and
// the rest stand in this table.
struct KeyRange {
    SDL_Keycode mFirst;
    SDL_Keycode mLast;
    int mFirstVirtual;
};

constexpr KeyRange kKeyRanges[] = {
    {SDLK_a, SDLK_z, 'A'},     {SDLK_0, SDLK_9, '0'},      {SDLK_F1, SDLK_F12, 112},
    {SDLK_F13, SDLK_F24, 124}, {SDLK_KP_1, SDLK_KP_9, 97},
};

struct KeyPair {
    SDL_Keycode mKey;
    int mVirtual;
};

constexpr KeyPair kKeys[] = {
    {SDLK_KP_0, 96},          {SDLK_KP_MULTIPLY, 106}, {SDLK_KP_PLUS, 107},   {SDLK_KP_MINUS, 109},
    {SDLK_KP_PERIOD, 110},    {SDLK_KP_DIVIDE, 111},   {SDLK_CLEAR, 12},      {SDLK_CAPSLOCK, 20},
    {SDLK_PRINTSCREEN, 44},   {SDLK_LGUI, 91},         {SDLK_RGUI, 92},       {SDLK_APPLICATION, 93},
    {SDLK_NUMLOCKCLEAR, 144}, {SDLK_SCROLLLOCK, 145},  {SDLK_SEMICOLON, 186}, {SDLK_EQUALS, 187},
    {SDLK_COMMA, 188},        {SDLK_MINUS, 189},       {SDLK_PERIOD, 190},    {SDLK_SLASH, 191},
    {SDLK_BACKQUOTE, 192},    {SDLK_LEFTBRACKET, 219}, {SDLK_BACKSLASH, 220}, {SDLK_RIGHTBRACKET, 221},
    {SDLK_QUOTE, 222},        {SDLK_BACKSPACE, 8},     {SDLK_TAB, 9},         {SDLK_RETURN, 13},
    {SDLK_KP_ENTER, 13},      {SDLK_LSHIFT, 16},       {SDLK_RSHIFT, 16},     {SDLK_LCTRL, 17},
    {SDLK_RCTRL, 17},         {SDLK_LALT, 18},         {SDLK_RALT, 18},       {SDLK_PAUSE, 19},
    {SDLK_ESCAPE, 27},        {SDLK_SPACE, 32},        {SDLK_PAGEUP, 33},     {SDLK_PAGEDOWN, 34},
    {SDLK_END, 35},           {SDLK_HOME, 36},         {SDLK_LEFT, 37},       {SDLK_UP, 38},
    {SDLK_RIGHT, 39},         {SDLK_DOWN, 40},         {SDLK_INSERT, 45},     {SDLK_DELETE, 46},
    {SDLK_SLEEP, 95},         {SDLK_AC_BACK, 166},     {SDLK_AC_STOP, 169},   {SDLK_AC_FORWARD, 167},
    {SDLK_AC_REFRESH, 168},   {SDLK_AC_SEARCH, 170},   {SDLK_AC_HOME, 172},   {SDLK_AC_BOOKMARKS, 171},
    {SDLK_VOLUMEDOWN, 174},   {SDLK_MEDIASELECT, 181}, {SDLK_MUTE, 173},      {SDLK_AUDIOMUTE, 173},
    {SDLK_VOLUMEUP, 175},     {SDLK_AUDIONEXT, 176},   {SDLK_MAIL, 180},      {SDLK_AUDIOPREV, 177},
    {SDLK_AUDIOSTOP, 178},    {SDLK_AUDIOPLAY, 179},
};

int ToVirtualKey(SDL_Keycode key) {
    for (const KeyRange& range : kKeyRanges) {
        if (key >= range.mFirst && key <= range.mLast) return range.mFirstVirtual + (key - range.mFirst);
    }
    for (const KeyPair& pair : kKeys) {
        if (pair.mKey == key) return pair.mVirtual;
    }
    return 0;
}

// The keypad's digits and point while Num Lock is off: the keys printed beside them.
constexpr KeyPair kKeypadMoves[] = {
    {SDLK_KP_0, 45}, {SDLK_KP_1, 35}, {SDLK_KP_2, 40}, {SDLK_KP_3, 34}, {SDLK_KP_4, 37},      {SDLK_KP_5, 12},
    {SDLK_KP_6, 39}, {SDLK_KP_7, 36}, {SDLK_KP_8, 38}, {SDLK_KP_9, 33}, {SDLK_KP_PERIOD, 46},
};

// The code of a pressed key. A letter key of a layout whose letters are not Latin ones is the letter at its
// place on a US keyboard, as on the keyboards that the codes come from; there too Shift turns the keypad's
// digits back into their moves while Num Lock is on, and Ctrl turns Pause into Break.
int ToVirtualKey(const SDL_Keysym& key) {
    constexpr int kBreakKey = 3;
    if (key.sym == SDLK_PAUSE && (key.mod & KMOD_CTRL) != 0) return kBreakKey;
    if ((key.mod & KMOD_NUM) == 0 || (key.mod & KMOD_SHIFT) != 0) {
        for (const KeyPair& pair : kKeypadMoves) {
            if (pair.mKey == key.sym) return pair.mVirtual;
        }
    }
    const int virtualKey = ToVirtualKey(key.sym);
    if (virtualKey != 0) return virtualKey;
    // The key beside the left Shift of keyboards made for Europe, whatever the layout gives there.
    if (key.scancode == SDL_SCANCODE_NONUSBACKSLASH) return 226;
    if (key.scancode < SDL_SCANCODE_A || key.scancode > SDL_SCANCODE_Z) return 0;
    return 'A' + (key.scancode - SDL_SCANCODE_A);
}

// The code that each held key was pressed as, so that its repeats and its release keep that code when the
// layout changes while it is down.
std::array<int, SDL_NUM_SCANCODES> gHeldKeys{};

int HeldVirtualKey(const SDL_KeyboardEvent& event) {
    const SDL_Scancode place = event.keysym.scancode;
    if (place <= SDL_SCANCODE_UNKNOWN || place >= SDL_NUM_SCANCODES) return ToVirtualKey(event.keysym);
    int& held = gHeldKeys[place];
    const int virtualKey =
        held != 0 && (event.type == SDL_KEYUP || event.repeat != 0) ? held : ToVirtualKey(event.keysym);
    held = event.type == SDL_KEYDOWN ? virtualKey : 0;
    return virtualKey;
}

std::optional<WindowEvent> Translate(const SDL_Event& event) {
    using Kind = WindowEvent::Kind;
    switch (event.type) {
    case SDL_QUIT:
        return WindowEvent{Kind::eClose};
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            return WindowEvent{Kind::eClose};
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            return WindowEvent{Kind::eFocusGained};
        case SDL_WINDOWEVENT_FOCUS_LOST:
            return WindowEvent{Kind::eFocusLost};
        case SDL_WINDOWEVENT_MOVED:
            return WindowEvent{Kind::eMoved};
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            return WindowEvent{Kind::eResized};
        case SDL_WINDOWEVENT_ENTER:
            return WindowEvent{Kind::eMouseEnter};
        case SDL_WINDOWEVENT_LEAVE:
            return WindowEvent{Kind::eMouseLeave};
        default:
            return std::nullopt;
        }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        WindowEvent key{event.type == SDL_KEYDOWN ? Kind::eKeyDown : Kind::eKeyUp};
        key.mKey = HeldVirtualKey(event.key);
        key.mbRepeat = event.key.repeat != 0;
        key.mbAlt = (event.key.keysym.mod & KMOD_ALT) != 0;
        return key;
    }
    case SDL_MOUSEMOTION:
        return WindowEvent{.mKind = Kind::eMouseMove, .mX = event.motion.x, .mY = event.motion.y};
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        WindowEvent button{event.type == SDL_MOUSEBUTTONDOWN ? Kind::eMouseDown : Kind::eMouseUp};
        button.mButton = event.button.button == SDL_BUTTON_LEFT     ? 0
                         : event.button.button == SDL_BUTTON_RIGHT  ? 1
                         : event.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                    : 3;
        button.mClicks = event.button.clicks;
        button.mX = event.button.x;
        button.mY = event.button.y;
        return button;
    }
    case SDL_MOUSEWHEEL:
        return WindowEvent{.mKind = Kind::eMouseWheel, .mY = event.wheel.y};
    default:
        return std::nullopt;
    }
}

// Focus moves between the windows of one process, so the process is active while any of them has it.
int gFocusedWindows = 0;
std::deque<WindowEvent> gPending;

}  // namespace

bool Window::Create(std::string_view title, const WindowRect& rect) {
    Destroy();
    if (!StartVideo()) return false;
    const std::string text(title);
    mpWindow = SDL_CreateWindow(text.c_str(), rect.mLeft, rect.mTop, rect.mRight - rect.mLeft,
                                rect.mBottom - rect.mTop, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    // A video driver without OpenGL still gives a window; the renderer then reports that it has no device.
    if (!mpWindow) {
        mpWindow = SDL_CreateWindow(text.c_str(), rect.mLeft, rect.mTop, rect.mRight - rect.mLeft,
                                    rect.mBottom - rect.mTop, SDL_WINDOW_HIDDEN);
    }
    if (!mpWindow) return false;
    PinLoadedLibraries();
    mId = SDL_GetWindowID(AsWindow(mpWindow));
    return true;
}

void Window::Destroy() {
    if (!mpWindow) return;
    if (!IsProcessEnding()) {
        if (GraphicsDevice* device = GraphicsDevice::Get()) device->LeaveWindow(*this);
        SDL_DestroyWindow(AsWindow(mpWindow));
    }
    mpWindow = nullptr;
    mId = 0;
    mbShown = false;
}

void Window::Show() {
    if (!mpWindow) return;
    SDL_ShowWindow(AsWindow(mpWindow));
    mbShown = true;
}

void Window::Raise() {
    if (mpWindow && (SDL_GetWindowFlags(AsWindow(mpWindow)) & SDL_WINDOW_SHOWN) != 0)
        SDL_RaiseWindow(AsWindow(mpWindow));
}

void Window::SetTitle(std::string_view title) {
    if (mpWindow) SDL_SetWindowTitle(AsWindow(mpWindow), std::string(title).c_str());
}

void Window::SetTopmost(bool topmost) {
    if (mpWindow) SDL_SetWindowAlwaysOnTop(AsWindow(mpWindow), topmost ? SDL_TRUE : SDL_FALSE);
}

bool Window::SetIcon(std::string_view hostPath) {
    if (!mpWindow) return false;
    SDL_Surface* icon = SDL_LoadBMP(std::string(hostPath).c_str());
    if (!icon) return false;
    SDL_SetWindowIcon(AsWindow(mpWindow), icon);
    SDL_FreeSurface(icon);
    return true;
}

bool Window::EnterFullscreen(int width, int height) {
    if (!mpWindow || width <= 0 || height <= 0) return false;
    SDL_Window* window = AsWindow(mpWindow);
    const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    SDL_DisplayMode mode{};
    bool listed = false;
    for (int i = 0, count = SDL_GetNumDisplayModes(display); i < count && !listed; ++i) {
        listed = SDL_GetDisplayMode(display, i, &mode) == 0 && mode.w == width && mode.h == height;
    }
    if (!listed || SDL_SetWindowDisplayMode(window, &mode) != 0) return false;
    if (IsFullscreen()) return true;
    int clientWidth = 0, clientHeight = 0;
    SDL_GetWindowPosition(window, &mWindowedPlace.mLeft, &mWindowedPlace.mTop);
    SDL_GetWindowSize(window, &clientWidth, &clientHeight);
    mWindowedPlace.mRight = mWindowedPlace.mLeft + clientWidth;
    mWindowedPlace.mBottom = mWindowedPlace.mTop + clientHeight;
    // A window manager places a full-screen window itself; without one, the window's own place and size
    // are what the display shows.
    SDL_Rect bounds{0, 0, 0, 0};
    SDL_GetDisplayBounds(display, &bounds);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, width, height);
    return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
}

void Window::LeaveFullscreen() {
    if (!IsFullscreen()) return;
    SDL_Window* window = AsWindow(mpWindow);
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowPosition(window, mWindowedPlace.mLeft, mWindowedPlace.mTop);
    SDL_SetWindowSize(window, mWindowedPlace.mRight - mWindowedPlace.mLeft,
                      mWindowedPlace.mBottom - mWindowedPlace.mTop);
}

bool Window::IsFullscreen() const {
    return mpWindow && (SDL_GetWindowFlags(AsWindow(mpWindow)) & SDL_WINDOW_FULLSCREEN) != 0;
}

WindowRect Window::GetWindowRect() const {
    if (!mpWindow) return {};
    int x = 0, y = 0, width = 0, height = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(AsWindow(mpWindow), &x, &y);
    SDL_GetWindowSize(AsWindow(mpWindow), &width, &height);
    SDL_GetWindowBordersSize(AsWindow(mpWindow), &top, &left, &bottom, &right);
    return {x - left, y - top, x + width + right, y + height + bottom};
}

WindowRect Window::GetClientRect() const {
    if (!mpWindow) return {};
    int width = 0, height = 0;
    SDL_GetWindowSize(AsWindow(mpWindow), &width, &height);
    return {0, 0, width, height};
}

void Window::SetPosition(int left, int top) {
    if (!mpWindow) return;
    // SDL places the client area of a window that the desktop shows; before that the desktop places its
    // frame there itself, and the borders are not known.
    int borderTop = 0, borderLeft = 0, borderBottom = 0, borderRight = 0;
    SDL_GetWindowBordersSize(AsWindow(mpWindow), &borderTop, &borderLeft, &borderBottom, &borderRight);
    SDL_SetWindowPosition(AsWindow(mpWindow), left + borderLeft, top + borderTop);
}

void Window::SetClientSize(int width, int height) {
    if (mpWindow) SDL_SetWindowSize(AsWindow(mpWindow), width, height);
}

std::pair<int, int> Window::ClientToScreen(int x, int y) const {
    int left = 0, top = 0;
    if (mpWindow) SDL_GetWindowPosition(AsWindow(mpWindow), &left, &top);
    return {x + left, y + top};
}

std::pair<int, int> Window::ScreenToClient(int x, int y) const {
    int left = 0, top = 0;
    if (mpWindow) SDL_GetWindowPosition(AsWindow(mpWindow), &left, &top);
    return {x - left, y - top};
}

void Window::ConfineCursor(const std::optional<WindowRect>& rect) {
    if (!mpWindow) return;
    if (!rect) {
        SDL_SetWindowMouseRect(AsWindow(mpWindow), nullptr);
        return;
    }
    int left = 0, top = 0;
    SDL_GetWindowPosition(AsWindow(mpWindow), &left, &top);
    const SDL_Rect area{rect->mLeft - left, rect->mTop - top, rect->mRight - rect->mLeft,
                        rect->mBottom - rect->mTop};
    SDL_SetWindowMouseRect(AsWindow(mpWindow), &area);
}

std::optional<WindowRect> Window::GetCursorConfinement() const {
    const SDL_Rect* area = mpWindow ? SDL_GetWindowMouseRect(AsWindow(mpWindow)) : nullptr;
    if (!area) return std::nullopt;
    const auto [left, top] = ClientToScreen(area->x, area->y);
    return WindowRect{left, top, left + area->w, top + area->h};
}

std::optional<WindowEvent> PollWindowEvent() {
    if (!gPending.empty()) {
        const WindowEvent event = gPending.front();
        gPending.pop_front();
        return event;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return std::nullopt;
    ReleaseButtonsHeldElsewhere();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        KeepFullscreenOverDisplay(event);
        std::optional<WindowEvent> translated = Translate(event);
        if (!translated) continue;
        // The process's activation follows the focus of its windows.
        if (translated->mKind == WindowEvent::Kind::eFocusGained && gFocusedWindows++ == 0) {
            gPending.push_back({WindowEvent::Kind::eAppActive});
        } else if (translated->mKind == WindowEvent::Kind::eFocusLost && gFocusedWindows > 0 &&
                   --gFocusedWindows == 0) {
            gPending.push_back({WindowEvent::Kind::eAppInactive});
        }
        return translated;
    }
    return std::nullopt;
}

void WaitForWindowEvent() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WaitEvent(nullptr);
}

std::pair<int, int> GetCursorScreenPosition() {
    int x = 0, y = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(&x, &y);
    return {x, y};
}

void SetCursorScreenPosition(int x, int y) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseGlobal(x, y);
}

void ShowSystemCursor(bool show) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

WindowRect GetDesktopRect() {
    SDL_Rect bounds{0, 0, 0, 0};
    if (StartVideo()) SDL_GetDisplayBounds(0, &bounds);
    return {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
}

void ClickLeftButton() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    SDL_Window* focus = SDL_GetMouseFocus();
    for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event event{};
        event.button = {.type = type,
                        .windowID = focus ? SDL_GetWindowID(focus) : 0,
                        .button = SDL_BUTTON_LEFT,
                        .state = static_cast<Uint8>(type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED),
                        .clicks = 1,
                        .x = x,
                        .y = y};
        SDL_PushEvent(&event);
    }
}

bool IsKeyDown(int key) {
    // A key is held as the code that it was pressed as, whatever the layout has made of its place since.
    return key != 0 && SDL_WasInit(SDL_INIT_VIDEO) && std::ranges::find(gHeldKeys, key) != gHeldKeys.end();
}

bool HasInteractiveDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

void Window::SetBordered(bool bordered) {
    if (mpWindow) SDL_SetWindowBordered(AsWindow(mpWindow), bordered ? SDL_TRUE : SDL_FALSE);
}

std::vector<std::pair<int, int>> GetDisplayModes() {
    std::vector<std::pair<int, int>> modes;
    if (!StartVideo()) return modes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
            modes.emplace_back(mode.w, mode.h);
    }
    return modes;
}

bool IsProcessEnding() {
    return gbProcessEnding;
}

void SetDisplayLostCallback(void (*callback)()) {
    gpDisplayLost = callback;
}

void ShutdownVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    gFocusedWindows = 0;
    gReleasesSent = 0;
    gHeldKeys.fill(0);
    gPending.clear();
}

}  // namespace kestrune::platform
