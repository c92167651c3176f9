// The game pad: the first game controller that the desktop recognises, whatever its make, read as the
// standard pad. Buttons 0 to 9 are A, B, X, Y, the left and right shoulders, Back, Start and the two stick
// presses; the six axes run from 0 to 255 with down and right positive; the direction pad reads as a hat in
// hundredths of a degree clockwise from up, or -1 when centred.

#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kestrune::platform {

struct GamePadState {
    enum Axis { eLeftX, eLeftY, eRightX, eRightY, eLeftTrigger, eRightTrigger, eAxisCount };
    static constexpr int kButtonCount = 10;
    static constexpr int kHatCentred = -1;

    // Bit 7 set for a held button.
    std::array<std::uint8_t, kButtonCount> mButtons{};
    std::array<std::uint8_t, eAxisCount> mAxes{};
    int mHat = kHatCentred;
};

class GamePad {
public:
    GamePad() = default;
    GamePad(const GamePad&) = delete;
    GamePad& operator=(const GamePad&) = delete;
    ~GamePad() { Close(); }

    // Opens the first recognised controller; false when there is none.
    bool Open();
    void Close();
    [[nodiscard]] bool IsOpen() const { return mpController != nullptr; }
    // What the controller calls itself; empty when none is open.
    [[nodiscard]] const char* GetName() const;

    // None when the controller is lost; it is then closed, and Open tries again.
    [[nodiscard]] std::optional<GamePadState> Read();

private:
    void* mpController = nullptr;
};

}  // namespace kestrune::platform

namespace kestrune::platform {

// A controller that exists only in this process, as the desktop would report a real one; for tests.
class VirtualGamePad {
public:
    VirtualGamePad();
    VirtualGamePad(const VirtualGamePad&) = delete;
    VirtualGamePad& operator=(const VirtualGamePad&) = delete;
    ~VirtualGamePad();

    [[nodiscard]] bool IsAttached() const { return mIndex >= 0; }
    void SetButton(int button, bool held);
    // The controller's own range, -32768 to 32767.
    void SetAxis(GamePadState::Axis axis, int value);
    void SetDirections(bool up, bool down, bool left, bool right);

private:
    int mIndex = -1;
    void* mpJoystick = nullptr;
};

}  // namespace kestrune::platform
