#include "platform/window.h"

#include "platform/graphics_device.h"
#include "platform/library_pins.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <deque>

namespace kestrune::platform {
namespace {

SDL_Window* AsWindow(void* window) {
    return static_cast<SDL_Window*>(window);
}

bool StartVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// The engine's virtual-key codes are those of the keyboards that its games were made for.
int ToVirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 97 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_KP_0:
        return 96;
    case SDLK_KP_MULTIPLY:
        return 106;
    case SDLK_KP_PLUS:
        return 107;
    case SDLK_KP_MINUS:
        return 109;
    case SDLK_KP_PERIOD:
        return 110;
    case SDLK_KP_DIVIDE:
        return 111;
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_CLEAR:
        return 12;
    case SDLK_CAPSLOCK:
        return 20;
    case SDLK_PRINTSCREEN:
        return 44;
    case SDLK_LGUI:
        return 91;
    case SDLK_RGUI:
        return 92;
    case SDLK_APPLICATION:
        return 93;
    case SDLK_NUMLOCKCLEAR:
        return 144;
    case SDLK_SCROLLLOCK:
        return 145;
    case SDLK_SEMICOLON:
        return 186;
    case SDLK_EQUALS:
        return 187;
    case SDLK_COMMA:
        return 188;
    case SDLK_MINUS:
        return 189;
    case SDLK_PERIOD:
        return 190;
    case SDLK_SLASH:
        return 191;
    case SDLK_BACKQUOTE:
        return 192;
    case SDLK_LEFTBRACKET:
        return 219;
    case SDLK_BACKSLASH:
        return 220;
    case SDLK_RIGHTBRACKET:
        return 221;
    case SDLK_QUOTE:
        return 222;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    case SDLK_RETURN:
        return 13;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 17;
    case SDLK_LALT:
    case SDLK_RALT:
        return 18;
    case SDLK_PAUSE:
        return 19;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_SPACE:
        return 32;
    case SDLK_PAGEUP:
        return 33;
    case SDLK_PAGEDOWN:
        return 34;
    case SDLK_END:
        return 35;
    case SDLK_HOME:
        return 36;
    case SDLK_LEFT:
        return 37;
    case SDLK_UP:
        return 38;
    case SDLK_RIGHT:
        return 39;
    case SDLK_DOWN:
        return 40;
    case SDLK_INSERT:
        return 45;
    case SDLK_DELETE:
        return 46;
    default:
        return 0;
    }
}

SDL_Scancode ToScancode(int key) {
    if (key >= 'A' && key <= 'Z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (key - 'A'));
    switch (key) {
    case 16:
        return SDL_SCANCODE_LSHIFT;
    case 17:
        return SDL_SCANCODE_LCTRL;
    case 18:
        return SDL_SCANCODE_LALT;
    default:
        return SDL_SCANCODE_UNKNOWN;
    }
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
        key.mKey = ToVirtualKey(event.key.keysym.sym);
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
    if (GraphicsDevice* device = GraphicsDevice::Get()) device->LeaveWindow(*this);
    SDL_DestroyWindow(AsWindow(mpWindow));
    mpWindow = nullptr;
    mId = 0;
}

void Window::Show() {
    if (mpWindow) SDL_ShowWindow(AsWindow(mpWindow));
}

bool Window::IsVisible() const {
    return mpWindow && (SDL_GetWindowFlags(AsWindow(mpWindow)) & SDL_WINDOW_SHOWN) != 0;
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
    if (mpWindow) SDL_SetWindowPosition(AsWindow(mpWindow), left, top);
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

std::optional<WindowEvent> PollWindowEvent() {
    if (!gPending.empty()) {
        const WindowEvent event = gPending.front();
        gPending.pop_front();
        return event;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return std::nullopt;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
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
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    const SDL_Scancode code = ToScancode(key);
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    return code != SDL_SCANCODE_UNKNOWN && keys && keys[code];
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
        if (SDL_GetDisplayMode(0, i, &mode) == 0) modes.emplace_back(mode.w, mode.h);
    }
    return modes;
}

void ShutdownVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    gFocusedWindows = 0;
    gPending.clear();
}

}  // namespace kestrune::platform
