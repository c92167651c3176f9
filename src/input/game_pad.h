// The one game pad. Each input step reads it once and queues events only for what changed: the buttons and
// the direction pad as platform codes, the sticks as "Left stick move" and "Right stick move". With the
// joystick option off the left stick moves a virtual cursor of client pixels instead, which reports "Mouse
// Move" in fractions of the client area, as the mouse does.
// A pad that is lost is looked for again once a frame. For the main thread only.

#pragma once

#include "core/math/vector.h"

namespace kestrune::GamePad {

inline constexpr float kDefaultDeadZone = 9000.0f / 32767.0f;
// A second press of button 0 within this many seconds is a double click.
inline constexpr float kDoubleClickSeconds = 0.35f;
// How far the virtual cursor moves in a frame at full deflection.
inline constexpr float kCursorPixelsPerFrame = 8.0f;

// Looks for a pad once; Poll looks again only for one that was found and then lost.
void Initialize();
void Shutdown();
void Poll();

void SetJoystickEnabled(bool enabled);
[[nodiscard]] bool IsJoystickEnabled();
// Each is clamped to [0, 1].
void SetJoystickDeadZones(float left, float right);
[[nodiscard]] Vector2 GetJoystickDeadZones();
void SetCursorLimits(float minX, float minY, float maxX, float maxY);
[[nodiscard]] Vector2 GetVirtualCursor();
void SetVirtualCursor(float x, float y);

// 0 inside the dead zone, and from 0 to 1 outside it; a dead zone of 1 leaves nothing.
[[nodiscard]] float ApplyDeadZone(float value, float deadZone);

}  // namespace kestrune::GamePad
