// The modes of the game window. The game mode holds two sub-modes and forwards to the current one: play,
// which turns keys and the mouse into input events, and the system message, during which input is off and key
// releases are swallowed. Play stays current for the whole run; nothing in the engine switches to the other.

#pragma once

#include <array>
#include <bitset>
#include <memory>

#include "engine/game_window.h"

namespace kestrune {

class GameWindowPlayMode final : public GameWindowMode {
public:
    void EnterMode() override;
    void LeaveMode() override;
    void RenderOverlay() override {}
    bool HandleEvent(const platform::WindowEvent& event) override;

private:
    // The keys whose press the game heard and whose release it has not, by virtual-key code.
    std::bitset<256> mHeldKeys;
};

class GameWindowSystemMessageMode final : public GameWindowMode {
public:
    void EnterMode() override;
    void LeaveMode() override;
    void RenderOverlay() override {}
    bool HandleEvent(const platform::WindowEvent& event) override;
};

class GameWindowGameMode final : public GameWindowMode {
public:
    enum SubMode { eNone = 0, ePlay = 1, eSystemMessage = 2 };

    GameWindowGameMode();

    void EnterMode() override;
    void LeaveMode() override;
    void RenderOverlay() override;
    void AfterPresent() override;
    bool HandleEvent(const platform::WindowEvent& event) override;

    void SetSubMode(SubMode mode);
    [[nodiscard]] SubMode GetSubMode() const { return mCurrent; }

    // For GameWindow::SetModeFactory.
    [[nodiscard]] static std::unique_ptr<GameWindowMode> Create();

private:
    [[nodiscard]] GameWindowMode* Current() const { return mSubModes[mCurrent].get(); }

    SubMode mCurrent = ePlay;
    std::array<std::unique_ptr<GameWindowMode>, 3> mSubModes;
};

}  // namespace kestrune
