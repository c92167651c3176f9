#include "scene/agent_modules.h"

#include "meta/describe.h"
#include "meta/meta_stream.h"
#include "meta/operations.h"
#include "resource/obj_cache_mgr.h"
#include "scene/agent.h"

namespace kestrune {
namespace {

struct Module {
    Handle<PropertySet> mhProps;
    AgentModules::Setup mpSetup = nullptr;
    AgentModules::Defaults mpDefaults = nullptr;
};

std::array<Module, AgentModules::kSlotCount>& GetModules() {
    static std::array<Module, AgentModules::kSlotCount> modules;
    return modules;
}

// The order of the tool's registration pass. The dialog choice text writes no file of its own, and the after
// effect comes last.
constexpr AgentModules::Slot kWriteOrder[] = {
    AgentModules::kScene,       AgentModules::kLight,        AgentModules::kCamera,
    AgentModules::kSelectable,  AgentModules::kRenderable,   AgentModules::kText,
    AgentModules::kRollover,    AgentModules::kTrigger,      AgentModules::kDialog,
    AgentModules::kSkeleton,    AgentModules::kWalkAnimator, AgentModules::kPathTo,
    AgentModules::kNavCam,      AgentModules::kFootsteps,    AgentModules::kCursor,
    AgentModules::kStyle,       AgentModules::kLipsync,      AgentModules::kMoviePlayer,
    AgentModules::kAfterEffect,
};
static_assert(std::size(kWriteOrder) == AgentModules::kSlotCount);

}  // namespace

const std::array<std::string_view, AgentModules::kSlotCount> AgentModules::kFileNames = {
    "module_scene.prop",        "module_light.prop",         "module_camera.prop",
    "module_selectable.prop",   "module_skeleton.prop",      "module_renderable.prop",
    "module_path_to.prop",      "module_nav_cam.prop",       "module_text.prop",
    "module_rollover.prop",     "module_trigger.prop",       "module_dialog.prop",
    "module_footsteps.prop",    "module_walk_animator.prop", "module_style.prop",
    "module_cursor.prop",       "module_lipsync.prop",       "module_movieplayer.prop",
    "module_after_effect.prop",
};

void AgentModules::Initialize() {
    for (int slot = 0; slot < kSlotCount; ++slot)
        GetModules()[slot].mhProps = Handle<PropertySet>(kFileNames[slot]);
}

void AgentModules::Shutdown() {
    for (Module& module : GetModules()) module.mhProps.Clear();
}

void AgentModules::SetupAgent(Agent& agent) {
    const WeakPtr<Agent> alive(&agent);
    for (int slot = 0; slot < kSlotCount && alive.Get(); ++slot) {
        const Module& module = GetModules()[slot];
        if (slot != kCursor && module.mpSetup) module.mpSetup(agent, module.mhProps);
    }
}

void AgentModules::SetSetup(Slot slot, Setup setup) {
    GetModules()[slot].mpSetup = setup;
}

void AgentModules::SetDefaults(Slot slot, Defaults defaults) {
    GetModules()[slot].mpDefaults = defaults;
}

const Handle<PropertySet>& AgentModules::GetHandle(Slot slot) {
    return GetModules()[slot].mhProps;
}

bool AgentModules::AgentHasModule(const Agent& agent, Slot slot) {
    const PropertySet* props = agent.GetProps();
    const Handle<PropertySet>& module = GetHandle(slot);
    return props && module.IsSet() && module.GetObject() && props->IsMyParent(module);
}

void AgentModules::FillDefaults(Slot slot, PropertySet& module) {
    if (slot == kAfterEffect) {
        module.Set(kSelectableKey, false);
    } else if (const Defaults fill = GetModules()[slot].mpDefaults) {
        fill(module);
    }
}

bool AgentModules::WriteDefaultFiles(
    const std::function<bool(std::string_view name, ByteSpan bytes)>& write) {
    bool written = true;
    for (const Slot slot : kWriteOrder) {
        auto defaults = std::make_unique<PropertySet>();
        FillDefaults(slot, *defaults);
        MetaStream stream;
        stream.OpenMemoryForWriting();
        const bool serialized =
            Succeeded(Meta::Serialize(ObjectRef{defaults.get(), FindType<PropertySet>()}, stream));
        const Bytes bytes = stream.CloseToMemory();
        written &= serialized && !bytes.empty() && write(kFileNames[slot], bytes);
        // A module written later may name this one as its parent, which it can only once this one is there.
        ObjCacheMgr* cache = ObjCacheMgr::Get();
        if (cache && !cache->ResourceExists(kFileNames[slot]))
            cache->CacheObject(kFileNames[slot], std::move(defaults));
    }
    return written;
}

}  // namespace kestrune
