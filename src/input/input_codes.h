// The numbers of input events. Keys are the virtual-key codes that "imap" files store (letters 65 to 90,
// both Shift keys 16, both Control keys 17, both Enter keys 13); the engine's own codes lie above 255. The
// pad reports platform codes first, which the platform input mapper turns into input codes.

#pragma once

#include "core/string.h"

namespace kestrune::InputCode {

inline constexpr int kNone = 0;
inline constexpr int kEnter = 256;
inline constexpr int kButton0 = 512;  // to 521
inline constexpr int kDPadUp = 524;
inline constexpr int kDPadDown = 525;
inline constexpr int kDPadRight = 526;
inline constexpr int kDPadLeft = 527;
inline constexpr int kMouseLeftButton = 768;
inline constexpr int kMouseRightButton = 769;
inline constexpr int kMouseMiddleButton = 770;
inline constexpr int kMouseXButton = 771;
inline constexpr int kMouseDoubleLeftButton = 772;
inline constexpr int kMouseMove = 784;
inline constexpr int kMouseRollover = 800;
inline constexpr int kMouseWheelUp = 801;
inline constexpr int kMouseWheelDown = 802;
inline constexpr int kLeftStickMove = 1024;
inline constexpr int kRightStickMove = 1025;
// What scripts may queue.
inline constexpr int kFirstQueueable = 1;
inline constexpr int kLastQueueable = 1025;

// The pad's platform codes.
inline constexpr int kPadA = 0x1100;
inline constexpr int kPadB = 0x1101;
inline constexpr int kPadX = 0x1102;
inline constexpr int kPadY = 0x1103;
inline constexpr int kPadLeftShoulder = 0x1104;
inline constexpr int kPadRightShoulder = 0x1105;
inline constexpr int kPadStart = 0x1108;
inline constexpr int kPadBack = 0x1109;
inline constexpr int kPadLeftStick = 0x110A;
inline constexpr int kPadRightStick = 0x110B;
inline constexpr int kPadLeft = 0x110C;
inline constexpr int kPadRight = 0x110D;
inline constexpr int kPadUp = 0x110E;
inline constexpr int kPadDown = 0x110F;
// A second family of controllers that has names and table entries, and no device here.
inline constexpr int kOtherPadFirst = 0x1200;

// " - UNKNOWN - " for a code without a name.
[[nodiscard]] String GetName(int code);
[[nodiscard]] String GetPlatformName(int platformCode);
// The name, followed by the names of the platform codes that the platform input mapper turns into it.
[[nodiscard]] String GetDisplayName(int code);

}  // namespace kestrune::InputCode
