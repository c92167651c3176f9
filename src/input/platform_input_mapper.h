// The fixed table that turns the pad's platform codes into input codes, so that one button can be both a
// numbered button and the left mouse button. One instance exists from start-up to shutdown.

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "meta/declare.h"

namespace kestrune {

class PlatformInputMapper {
public:
    struct EventMapping {
        int mPlatformInputCode = 0;
        int mInputCode = 0;
    };

    // Replaces the instance by one with the pad's table.
    static void Initialize();
    static void Shutdown();
    // Null before start-up.
    [[nodiscard]] static PlatformInputMapper* Get();

    void AddMapping(int platformCode, int inputCode) { mMappings.push_back({platformCode, inputCode}); }
    // In table order.
    [[nodiscard]] std::vector<int> GetPlatformCodes(int inputCode) const;
    // Queues an input event for each entry of the platform code, in table order.
    void QueueEvent(int platformCode, int type, float x, float y, std::uint32_t agentId,
                    int controller) const;

private:
    std::vector<EventMapping> mMappings;
};

KESTRUNE_REFLECT(class, PlatformInputMapper::EventMapping);

// Does nothing before start-up.
void QueuePlatformEvent(int platformCode, int type, float x, float y, std::uint32_t agentId, int controller);

}  // namespace kestrune
