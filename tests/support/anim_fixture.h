#pragma once

#include "anim/animated_value_types.h"
#include "anim/playback_controller.h"
#include "support/resource_fixture.h"

namespace kestrune {

// Adds the animation layer. It deletes the controllers that the test let go of, then ends the rest as
// shutdown does, which frees a child and the parent that hold each other.
class AnimFixture : public ResourceFixture {
protected:
    AnimFixture() { RegisterAnimationTypes(); }
    ~AnimFixture() override {
        PlaybackController::DeleteUnreferenced();
        PlaybackController::CompleteAll();
    }

    // Without touching a controller that may be gone.
    [[nodiscard]] static bool IsListed(const PlaybackController* controller) {
        return std::ranges::any_of(PlaybackController::GetAll(),
                                   [&](const PlaybackController& listed) { return &listed == controller; });
    }

    // A controller of the given length, held by the answer.
    static Ptr<PlaybackController> MakeController(float length = 1.0f) {
        Ptr<PlaybackController> controller = new PlaybackController;
        controller->SetLength(length);
        return controller;
    }

    // Plays the controller and lets the frame that only starts it pass.
    static void Start(PlaybackController& controller, float dt = 0.25f) {
        controller.Play();
        PlaybackController::UpdateAll(dt, dt);
    }

    [[nodiscard]] int CountLines(std::string_view text) const {
        return static_cast<int>(std::ranges::count_if(mConsole.GetLines(), [&](const ConsoleLine& line) {
            return line.mText.find(text) != String::npos;
        }));
    }
};

}  // namespace kestrune
