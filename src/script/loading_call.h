// The line of script that keeps a loading display alive: long work calls UpdateLoadingProgress, which runs
// the line as a command at most every 0.15 s, and not within a second of its being set. A clear waits for the
// third rendered frame, so that the display can close.

#pragma once

#include <cstdint>

#include "core/string.h"

namespace kestrune::LoadingCall {

// The renderer's count of frames that it holds back, which the layer above installs at start-up. The loading
// call runs with no frame held back, so that it can draw, and the count is restored after it.
struct RenderHold {
    int (*mGet)() = nullptr;
    void (*mSet)(int frames) = nullptr;
};
void SetRenderHold(const RenderHold& hold);

void SetLoadingCall(std::string_view text);
// The hook of the object cache.
void UpdateLoadingProgress();
// Once a rendered frame.
void ApplyPendingLoadingCall();
void EnableLoadingProgress(bool enable);
// Keeps the call from running while it lives, for work whose loads the call's script must not interrupt.
class Held {
public:
    Held() { EnableLoadingProgress(false); }
    ~Held() { EnableLoadingProgress(true); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};
[[nodiscard]] const String& GetLoadingCall();

namespace detail {
inline constinit std::uint64_t gRunCount = 0;
}  // namespace detail

// How many times the call has run. Its script may read again or let go of any resource, so work that keeps
// pointers into resources across loads compares the count, a few times for each draw.
[[nodiscard]] inline std::uint64_t GetRunCount() {
    return detail::gRunCount;
}
[[nodiscard]] bool IsLoadingCallPending();

}  // namespace kestrune::LoadingCall
