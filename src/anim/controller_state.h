// What a blend reads of a playback controller. A pass that blends many values of the same few controllers,
// the bones of a skeleton, may look each one up once: the values are those that the controller answers.

#pragma once

#include <array>
#include <cstddef>

#include "anim/playback_controller.h"

namespace kestrune {

struct ControllerState {
    bool mbRootPlaying = false;
    bool mbRootPaused = false;
    float mTime = 0.0f;
    float mContribution = 0.0f;

    [[nodiscard]] static ControllerState Of(const PlaybackController& controller) {
        return {controller.IsRootPlaying(), controller.IsRootPaused(), controller.GetTime(),
                controller.GetContribution()};
    }
};

// Asks the controller each time.
struct LiveControllerStates {
    [[nodiscard]] ControllerState Get(const PlaybackController& controller) const {
        return ControllerState::Of(controller);
    }
};

// Remembers the states of the first few controllers asked for, and asks about the others each time; for a
// pass in which no controller changes.
class ControllerStateCache {
public:
    // The controller asked for last is answered inline; the others by the search.
    [[nodiscard, gnu::always_inline]] ControllerState Get(const PlaybackController& controller) {
        if (mLast < mCount && mControllers[mLast] == &controller) return mStates[mLast];
        return Find(controller);
    }

private:
    [[nodiscard, gnu::noinline]] ControllerState Find(const PlaybackController& controller) {
        for (std::size_t i = 0; i < mCount; ++i) {
            if (mControllers[i] == &controller) return mStates[mLast = i];
        }
        if (mCount == kCapacity) return ControllerState::Of(controller);
        mControllers[mCount] = &controller;
        mStates[mCount] = ControllerState::Of(controller);
        mLast = mCount;
        return mStates[mCount++];
    }

    static constexpr std::size_t kCapacity = 8;

    std::array<const PlaybackController*, kCapacity> mControllers{};
    std::array<ControllerState, kCapacity> mStates{};
    std::size_t mCount = 0;
    std::size_t mLast = 0;
};

}  // namespace kestrune
