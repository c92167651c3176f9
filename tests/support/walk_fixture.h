#pragma once

#include <initializer_list>
#include <string_view>

#include "anim/playback_controller.h"
#include "core/frame_clock.h"
#include "engine/periodic.h"
#include "platform/clock.h"
#include "props/property_set.h"
#include "scene/agent.h"
#include "scene/agent_modules.h"
#include "scene/animation_manager.h"
#include "scene/mover.h"
#include "script/script_manager.h"
#include "support/math_matchers.h"
#include "support/resource_fixture.h"
#include "walk/path_to.h"
#include "walk/walk_animator.h"
#include "walk/walk_boxes.h"

namespace kestrune {

// A point of the floor, which is the plane y = 0.
constexpr Vector3 At(float x, float z) {
    return {x, 0.0f, z};
}

// Walk boxes over a grid of unit squares, each split along its rising diagonal. A square marked '#' is left
// out. Row 0 is at z = 0; the triangles of square (x, z) are 2 * (z * width + x) and the one after it.
inline WalkBoxes Grid(std::initializer_list<std::string_view> rows) {
    WalkBoxes boxes;
    int z = 0;
    for (const std::string_view row : rows) {
        for (int x = 0; x < static_cast<int>(row.size()); ++x) {
            if (row[x] == '#') continue;
            const auto corner = [&](int dx, int dz) { return boxes.AddVert(At(x + dx, z + dz), false); };
            const int a = corner(0, 0), b = corner(1, 0), c = corner(1, 1), d = corner(0, 1);
            boxes.mTris.Append().mVerts = std::array{a, b, c};
            boxes.mTris.Append().mVerts = std::array{a, c, d};
        }
        ++z;
    }
    boxes.Build();
    return boxes;
}

// Adds the walk boxes. The base of the fixtures of the layers that walk.
class WalkFixture : public ResourceFixture {
protected:
    WalkFixture() { RegisterWalkTypes(); }
};

// The walking modules over the scene layer's (SceneModules comes first): their default keys, the class
// "walker.prop" that inherits both, the floor "floor.wbox" of the given rows, and frames of the given length.
class WalkingModules {
public:
    WalkingModules(ObjCacheMgr& cache, std::initializer_list<std::string_view> floor, int frameMilliseconds) {
        RegisterWalkTypes();
        PathTo::FillDefaults(*AgentModules::GetHandle(AgentModules::kPathTo).GetObject());
        WalkAnimator::FillDefaults(*AgentModules::GetHandle(AgentModules::kWalkAnimator).GetObject());
        mhWalker = cache.CacheObject("walker.prop", std::make_unique<PropertySet>());
        mhWalker.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kPathTo));
        mhWalker.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kWalkAnimator));
        mhFloor = cache.CacheObject("floor.wbox", std::make_unique<WalkBoxes>(Grid(floor)));
        platform::SetClockStep(frameMilliseconds);
        GetFrameClock().StartFrameClock();
    }
    WalkingModules(const WalkingModules&) = delete;
    ~WalkingModules() {
        platform::SetClockStep(std::nullopt);
        WalkAnimator::Shutdown();
    }

    // The steps of the engine's frame that move agents, in its order, and with the scripts when asked.
    static void Frame(bool runScripts = false) {
        GetFrameClock().UpdateFrameTimer();
        const float dt = GetFrameClock().GetFrameTime();
        PlaybackController::UpdateAll(dt, dt);
        PropertySet::ProcessModifiedList();
        if (runScripts) ScriptManager::Update(dt);
        PropertySet::ProcessModifiedList();
        AnimationManager::UpdateAll(AnimationManager::kFrameMask);
        Mover::UpdateAll(dt);
        Periodic::CallAll();
        PropertySet::ProcessModifiedList();
        WalkAnimator::UpdateAll(dt);
        PropertySet::ProcessModifiedList();
    }
    static void Frames(int count, bool runScripts = false) {
        for (int i = 0; i < count; ++i) Frame(runScripts);
    }

    Handle<PropertySet> mhWalker;
    Handle<WalkBoxes> mhFloor;
};

}  // namespace kestrune
