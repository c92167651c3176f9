// The splash pictures of a game, shown one after the other before its first frame.

#include <set>
#include <thread>

#include "files/file_system.h"
#include "platform/window.h"
#include "render/render_device_state.h"

namespace kestrune {

void RenderDevice::ShowSplashScreens(std::uint32_t milliseconds) {
    platform::ShowSystemCursor(false);
    FileSysBase* files = FileSysBase::Get();
    if (!files || !GetRenderer()) return;
    std::set<String> names;
    files->FindFiles(names, "ksg_splash*.*");
    for (const String& name : names) {
        Handle<K3Texture> handle(name);
        K3Texture* texture = handle.GetObject();
        if (!texture || !BeginScene()) continue;
        const auto [width, height] = GetClientSize();
        const float w = float(width), h = float(height);
        SetBlendMode(kBlendAlpha);
        SetScreenState(OrthoOffCenter(0, w, 0, h));
        DrawScreenQuad(w, 0, h, texture);
        EndScene();
        Present();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

}  // namespace kestrune
