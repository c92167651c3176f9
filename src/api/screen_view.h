// The view that scripts' screen positions are fractions of: the letterboxed picture while the renderer
// letterboxes, else the game window's client area. Pixels of the view start at its own top-left corner.

#pragma once

#include <utility>

#include "core/math/vector.h"

namespace kestrune {

// Fractions times the view's size, truncated, and held within half a billion pixels of the view, a fraction
// that is no number at the far left or top; the view's corner is not added.
[[nodiscard]] std::pair<int, int> ViewFractionToPixels(const Vector2& fraction);
// The view's top-left corner in client pixels: the letterbox's bar, or the origin.
[[nodiscard]] std::pair<int, int> GetViewOrigin();
// Pixels of the view as client pixels, and back.
[[nodiscard]] std::pair<int, int> ViewToClient(std::pair<int, int> pixels);
[[nodiscard]] std::pair<int, int> ClientToView(std::pair<int, int> pixels);

}  // namespace kestrune
