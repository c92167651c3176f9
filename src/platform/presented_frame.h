// The last frame that reached the screen. OpenGL keeps nothing once it is presented, so the renderer hands
// each frame here, and a screen grab reads it back. For the main thread only.

#pragma once

#include <optional>

#include "platform/image.h"

namespace kestrune::platform {

// The game window's client area, in A8R8G8B8, first row at the top. Nothing forgets the last one.
void KeepPresentedFrame(std::optional<Image> frame);

// The renderer's reader of the frame it presented last, called when the frame is next asked for; null
// forgets it. A frame kept directly replaces what the reader would give.
void KeepPresentedFrameLazily(std::optional<Image> (*reader)());

// Null before the first frame.
[[nodiscard]] const Image* GetPresentedFrame();

}  // namespace kestrune::platform
