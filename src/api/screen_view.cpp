#include "api/screen_view.h"

#include "core/math/scalar.h"
#include "render/render_device.h"

namespace kestrune {

std::pair<int, int> ViewFractionToPixels(const Vector2& fraction) {
    const RenderDevice::Rect view = RenderDevice::GetViewportRect();
    return {TruncateToInt(fraction.x * static_cast<float>(view.mRight - view.mLeft)),
            TruncateToInt(fraction.y * static_cast<float>(view.mBottom - view.mTop))};
}

std::pair<int, int> GetViewOrigin() {
    if (!RenderDevice::IsLetterbox()) return {0, 0};
    const RenderDevice::Rect view = RenderDevice::GetViewportRect();
    return {view.mLeft, view.mTop};
}

std::pair<int, int> ViewToClient(std::pair<int, int> pixels) {
    const auto [left, top] = GetViewOrigin();
    return {pixels.first + left, pixels.second + top};
}

std::pair<int, int> ClientToView(std::pair<int, int> pixels) {
    const auto [left, top] = GetViewOrigin();
    return {pixels.first - left, pixels.second - top};
}

}  // namespace kestrune
