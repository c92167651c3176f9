// One engine frame: the clock, then every layer's step in a fixed order. A frame of no time advances only the
// cache and the controllers that keep the player's time, and draws nothing.

#include "app/game_engine.h"
#include "dialog/dialog_manager.h"

#include <algorithm>

#include "anim/playback_controller.h"
#include "audio/sound_system.h"
#include "chore/chore_inst.h"
#include "core/frame_clock.h"
#include "core/perf_counter.h"
#include "engine/engine_state.h"
#include "engine/game_window.h"
#include "engine/periodic.h"
#include "engine/preference_keys.h"
#include "input/input_mapper.h"
#include "input/window_modes.h"
#include "props/property_set.h"
#include "render/after_effects.h"
#include "render/cursor.h"
#include "render/render_device.h"
#include "render/render_targets.h"
#include "save/save_game.h"
#include "scene/animation_manager.h"
#include "scene/mover.h"
#include "scene/nav_cam.h"
#include "scene/scene.h"
#include "scene/trigger.h"
#include "script/loading_call.h"
#include "script/script_manager.h"
#include "walk/walk_animator.h"

namespace kestrune::GameEngine {
namespace {

bool gbRendering = false;

// The frame's time as the game's, but without the time scale: for what keeps pace with the player's clock.
float RealFrameTime(const FrameClock& clock) {
    const float raw = clock.GetRawFrameTime();
    return raw > FrameClock::kStallTime ? 0.0f : std::min(raw, FrameClock::kMaxFrameTime);
}

// On the third frame the window takes the mode of the preferences, and the splash screens show.
void ApplyWindowMode() {
    PropertySet* preferences = GetPreferenceSet();
    if (!preferences) return;
    RenderDevice::SetWindowed(preferences->Get<bool>(kWindowed, true));
    if (GameWindow* window = GameWindow::GetCurrent(); window && window->HasWindow())
        (void)RenderDevice::InitDevice(&window->GetPlatformWindow(), 3);
    RenderDevice::ShowSplashScreens();
}

// The scenes to draw, in list order, weakly: drawing can run script code.
std::vector<WeakPtr<Scene>> ShownScenes() {
    std::vector<WeakPtr<Scene>> scenes;
    for (const Scene& scene : Scene::GetActiveScenes()) {
        if (!scene.mbHidden) scenes.emplace_back(&scene);
    }
    return scenes;
}

void PrepareScenes() {
    for (const WeakPtr<Scene>& weak : ShownScenes()) {
        if (Scene* scene = weak.Get()) scene->PrepareToRender();
    }
}

void DrawScenePlainly(Scene& scene) {
    if (!RenderDevice::BeginScene()) return;
    scene.Render(false, 0);
    RenderDevice::DrawQueuedLinesThin();
    RenderDevice::EndScene();
    RenderDevice::ClearDepth();
}

// A scene with after effects draws its picture into the scene colour, and then its glow source, or the mask
// of its selectable agents while a selection dims the rest, into a target of its own. A draw may load, and
// the load may run the loading call, whose script may read the scene again, which deletes it: what is left of
// the scene is then not drawn.
bool DrawSceneForEffects(Scene& scene) {
    if (!RenderDevice::BeginScene()) return false;
    const WeakPtr<Scene> alive(&scene);
    scene.Render(false, 0);
    RenderDevice::DrawQueuedLinesThin();
    // The effects' inputs hold no depth, and the depth is cleared before they run.
    RenderDevice::CopyBackBufferDepth();
    if (alive.Get() && RenderTargets::BeginGlowSource(scene.GetGlowClearColor())) {
        if (AfterEffects::IsFlagSet(AfterEffects::kDimSelectionActive)) {
            scene.Render(true, 7);
        } else if (AfterEffects::IsFlagSet(AfterEffects::kGlowAllowed)) {
            scene.Render(true, 3);
            if (alive.Get()) scene.Render(true, 2);
        }
        RenderTargets::EndGlowSource();
    }
    RenderDevice::EndScene();
    RenderDevice::ClearDepth();
    return true;
}

// Draws the scenes that ask for after effects and composes the effects onto the back buffer; answers the
// scenes that are left to draw plainly over the result.
std::vector<WeakPtr<Scene>> DrawAfterEffectScenes(const std::vector<WeakPtr<Scene>>& scenes) {
    if (!AfterEffects::AreAvailable()) return scenes;
    std::vector<WeakPtr<Scene>> withEffects, plain;
    for (const WeakPtr<Scene>& weak : scenes) {
        Scene* scene = weak.Get();
        if (!scene) continue;
        if (scene->IsAfterEffectsEnabled()) {
            AfterEffects::QueueSceneEffects(*scene);
            withEffects.push_back(weak);
        } else {
            plain.push_back(weak);
        }
    }
    const bool queued = AfterEffects::GetQueuedCount() > 0;
    const bool multisampled = RenderDevice::GetDevice() && RenderDevice::GetDevice()->GetSamples() > 1;
    if (queued) {
        RenderTargets::FitBackBuffer();
        (void)RenderTargets::BeginFrame(true, multisampled);
        (void)AfterEffects::Build();
    }
    bool drawn = false;
    for (const WeakPtr<Scene>& weak : withEffects) {
        if (Scene* scene = weak.Get(); scene && !scene->mbHidden)
            drawn = DrawSceneForEffects(*scene) || drawn;
    }
    if (queued) {
        RenderTargets::FinishSceneTarget(true, multisampled);
        if (drawn && RenderDevice::BeginScene()) {
            const int count = AfterEffects::GetActiveCount();
            for (int i = 0; i < count; ++i) {
                (void)AfterEffects::Apply(i, i == count - 1);
                RenderTargets::AdvanceAfterApply();
            }
            RenderDevice::EndScene();
        }
        RenderTargets::EndFrame();
        AfterEffects::ClearQueue();
    }
    RenderDevice::BeginPlainScenes();
    return plain;
}

void DrawScenes() {
    GameWindow* window = GameWindow::GetCurrent();
    GameWindowMode* mode = window ? window->GetMode() : nullptr;
    if (mode) mode->BeforeSceneRender();
    const std::vector<WeakPtr<Scene>> plain = DrawAfterEffectScenes(ShownScenes());
    for (const WeakPtr<Scene>& weak : plain) {
        if (Scene* scene = weak.Get(); scene && !scene->mbHidden) DrawScenePlainly(*scene);
    }
    // The cursor and its rollovers belong to play.
    const auto* game = dynamic_cast<const GameWindowGameMode*>(mode);
    if (game && game->GetSubMode() == GameWindowGameMode::ePlay) Cursor::Update();
}

}  // namespace

bool Loop() {
    static PerfCounter counter("GameEngine::Loop");
    FrameClock& clock = GetFrameClock();
    clock.UpdateFrameTimer();
    if (clock.GetFrameNumber() == 3) ApplyWindowMode();
    if (EngineState* state = GetState()) state->mObjCacheMgr.Update();
    PlaybackController::UpdateAll(clock.GetFrameTime(), RealFrameTime(clock));

    if (clock.GetFrameTime() > 0.0f) {
        SoundSystem::Update();
        PropertySet::ProcessModifiedList();
        InputMapper::UpdateAll();
        PropertySet::ProcessModifiedList();
        Scene::UpdatePendingOpen();
        PropertySet::ProcessModifiedList();
        Agent::SetupPendingAgents();
        PropertySet::ProcessModifiedList();
        SaveGame::UpdateRestore();
        PropertySet::ProcessModifiedList();
        ScriptManager::Update(clock.GetFrameTime());
        PropertySet::ProcessModifiedList();
        DialogManager::Update();
        PropertySet::ProcessModifiedList();
        ChoreInst::UpdateAll();
        AnimationManager::UpdateAll(AnimationManager::kFrameMask);
        PropertySet::ProcessModifiedList();
        NavCam::UpdateAll();
        PropertySet::ProcessModifiedList();
        Mover::UpdateAll(clock.GetFrameTime());
        PropertySet::ProcessModifiedList();
        Trigger::UpdateAll();
        PropertySet::ProcessModifiedList();
        Periodic::CallAll();
        PropertySet::ProcessModifiedList();
        WalkAnimator::UpdateAll(clock.GetFrameTime());
        PropertySet::ProcessModifiedList();
        RenderDevice::ResetFrameStatistics();
        PrepareScenes();
        RenderFrame();
    }
    const GameWindow* window = GameWindow::GetCurrent();
    return window && window->HasWindow() && window->IsVisible();
}

bool RenderFrame() {
    if (!RenderDevice::IsRenderingEnabled() || RenderDevice::SkipDelayedFrame()) return false;
    if (RenderDevice::TakePresentSkip() || gbRendering) return false;
    if (!GameWindow::GetCurrent()) {
        RenderDevice::ClearPresentSkips();
        return false;
    }
    gbRendering = true;
    RenderDevice::ClearFrame();
    LoadingCall::ApplyPendingLoadingCall();
    DrawScenes();
    // What the frame's own drawing changed, a camera say, waits for the next frame.
    const bool present = RenderDevice::GetPresentSkipCount() == 0;
    if (present) {
        RenderDevice::Present();
        if (GameWindow* window = GameWindow::GetCurrent(); window && window->GetMode())
            window->GetMode()->AfterPresent();
    }
    RenderDevice::ClearPresentSkips();
    gbRendering = false;
    return present;
}

}  // namespace kestrune::GameEngine
