#include "engine/hardware_exit.h"

#include <array>

#include "engine/engine_options.h"

namespace kestrune::GameEngine {

void HardwareExit::Execute() {
    if (mKind != Kind::eReset) return;
    mbTriggered = false;
    SetRestarting(true);
}

int HardwareExit::ModifyEnableCount(bool raise) {
    const int step = raise ? 1 : -1;
    mEnableCount += step;
    return step;
}

bool HardwareExit::Poll() {
    if (!IsActive()) return false;
    if (!IsHandled()) Handle();
    Execute();
    return true;
}

HardwareExit& GetHardwareExit(HardwareExit::Kind kind) {
    using enum HardwareExit::Kind;
    static std::array<HardwareExit, 5> requests{HardwareExit(eReset), HardwareExit(ePower),
                                                HardwareExit(eChannel), HardwareExit(eDataScreen),
                                                HardwareExit(eManual)};
    return requests[static_cast<std::size_t>(kind)];
}

void PollHardwareExits() {
    if (GetHardwareExit(HardwareExit::Kind::eReset).Poll()) return;
    GetHardwareExit(HardwareExit::Kind::ePower).Poll();
}

void EnableStartupHardwareExits(bool enable) {
    GetHardwareExit(HardwareExit::Kind::eReset).ModifyEnableCount(enable);
    GetHardwareExit(HardwareExit::Kind::ePower).ModifyEnableCount(enable);
}

void ClearHardwareExits() {
    using enum HardwareExit::Kind;
    for (const HardwareExit::Kind kind : {eReset, ePower, eChannel, eDataScreen, eManual})
        GetHardwareExit(kind).ClearTrigger();
}

}  // namespace kestrune::GameEngine
