// Requests to leave the running game for a reason of the system. The application loop polls them once a
// step, and a request acts when it is triggered and enabled. A reset restarts the engine in the same
// process; the other kinds have no action on this platform.

#pragma once

namespace kestrune::GameEngine {

class HardwareExit {
public:
    enum class Kind { eReset, ePower, eChannel, eDataScreen, eManual };

    explicit HardwareExit(Kind kind) : mKind(kind) {}

    void Trigger() { mbTriggered = true; }
    // Drops a request that no step will poll.
    void ClearTrigger() { mbTriggered = false; }
    [[nodiscard]] bool IsTriggered() const { return mbTriggered; }
    // A reset clears its trigger and sets the restart flag.
    void Execute();
    [[nodiscard]] bool IsHandled() const { return mbHandled; }
    bool Handle() { return mbHandled = true; }
    [[nodiscard]] bool IsEnabled() const { return mEnableCount > 0; }
    // Answers the step.
    int ModifyEnableCount(bool raise);
    [[nodiscard]] bool IsActive() const { return IsTriggered() && IsEnabled(); }
    // Executes a request that is active, handling it first; answers whether it did.
    bool Poll();

private:
    Kind mKind;
    int mEnableCount = 1;
    bool mbHandled = false;
    bool mbTriggered = false;
};

[[nodiscard]] HardwareExit& GetHardwareExit(HardwareExit::Kind kind);

// Once an application step: the reset first, and the power request only when the reset did not act.
void PollHardwareExits();

// Lowers or raises the reset and power requests together.
void EnableStartupHardwareExits(bool enable);

// At the end of a pass the requests still triggered, which its last scripts made, have no step left to act
// in: they go with it rather than ending or restarting the next pass after its first frame.
void ClearHardwareExits();

}  // namespace kestrune::GameEngine
