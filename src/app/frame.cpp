// One engine frame: the clock, then every layer's step in a fixed order. A frame of no time advances only the
// cache, and draws nothing.

#include "app/game_engine.h"

#include <algorithm>

#include "anim/playback_controller.h"
#include "audio/sound_system.h"
#include "core/frame_clock.h"
#include "core/perf_counter.h"
#include "engine/engine_state.h"
#include "engine/game_window.h"
#include "engine/periodic.h"
#include "input/input_mapper.h"
#include "props/property_set.h"
#include "scene/animation_manager.h"
#include "scene/mover.h"
#include "scene/scene.h"
#include "script/loading_call.h"
#include "script/script_manager.h"

namespace kestrune::GameEngine {
namespace {

bool gbRendering = false;

// The frame's time as the game's, but without the time scale: for what keeps pace with the player's clock.
float RealFrameTime(const FrameClock& clock) {
    const float raw = clock.GetRawFrameTime();
    return raw > FrameClock::kStallTime ? 0.0f : std::min(raw, FrameClock::kMaxFrameTime);
}

}  // namespace

bool Loop() {
    static PerfCounter counter("GameEngine::Loop");
    FrameClock& clock = GetFrameClock();
    clock.UpdateFrameTimer();
    if (EngineState* state = GetState()) state->mObjCacheMgr.Update();
    PlaybackController::UpdateAll(clock.GetFrameTime(), RealFrameTime(clock));

    if (clock.GetFrameTime() > 0.0f) {
        SoundSystem::Update();
        InputMapper::UpdateAll();
        PropertySet::ProcessModifiedList();
        Scene::UpdatePendingOpen();
        PropertySet::ProcessModifiedList();
        Agent::SetupPendingAgents();
        PropertySet::ProcessModifiedList();
        ScriptManager::Update(clock.GetFrameTime());
        PropertySet::ProcessModifiedList();
        AnimationManager::UpdateAll(AnimationManager::kFrameMask);
        PropertySet::ProcessModifiedList();
        Mover::UpdateAll(clock.GetFrameTime());
        PropertySet::ProcessModifiedList();
        Periodic::CallAll();
        PropertySet::ProcessModifiedList();
        RenderFrame();
    }
    const GameWindow* window = GameWindow::GetCurrent();
    return window && window->HasWindow() && window->IsVisible();
}

bool RenderFrame() {
    if (gbRendering || !GameWindow::GetCurrent()) return false;
    gbRendering = true;
    LoadingCall::ApplyPendingLoadingCall();
    gbRendering = false;
    return true;
}

}  // namespace kestrune::GameEngine
