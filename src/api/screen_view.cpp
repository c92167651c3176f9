#include "api/screen_view.h"

#include "core/math/scalar.h"
#include "render/render_device.h"

namespace kestrune {

namespace {

// Pixels this far out are as far off the view as any, and leave room to add its corner and the window's
// place, and to take one such pixel from another.
constexpr float kFarthestPixel = 1 << 29;

int ToPixel(float fraction, int size) {
    return TruncateToInt(Clamp(fraction * static_cast<float>(size), -kFarthestPixel, kFarthestPixel));
}

}  // namespace

std::pair<int, int> ViewFractionToPixels(const Vector2& fraction) {
    const RenderDevice::Rect view = RenderDevice::GetViewportRect();
    return {ToPixel(fraction.x, view.mRight - view.mLeft), ToPixel(fraction.y, view.mBottom - view.mTop)};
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
