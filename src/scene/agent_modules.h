// What an agent can do comes from its property sets: a class set that inherits a module's property file, at
// any depth, gives the agent that module's objects at set-up. The table has one slot per module, in the
// order of set-up; each layer that owns a module fills its slot's set-up and default keys at start-up.

#pragma once

#include <array>
#include <functional>

#include "props/property_set.h"

namespace kestrune {

class Agent;

class AgentModules {
public:
    enum Slot {
        kScene,
        kLight,
        kCamera,
        kSelectable,
        kSkeleton,
        kRenderable,
        kPathTo,
        kNavCam,
        kText,
        kRollover,
        kTrigger,
        kDialog,
        kFootsteps,
        kWalkAnimator,
        kStyle,
        kCursor,
        kLipsync,
        kMoviePlayer,
        kAfterEffect,
        kSlotCount
    };

    // The folder of the module files, below the game's data.
    static constexpr std::string_view kPropertiesModules = "Properties\\Modules\\";
    static const std::array<std::string_view, kSlotCount> kFileNames;

    using Setup = void (*)(Agent& agent, const Handle<PropertySet>& module);
    using Defaults = void (*)(PropertySet& module);

    // The handles name the files; each is loaded when first asked for.
    static void Initialize();
    static void Shutdown();
    // Every module's set-up in slot order; the cursor has none.
    static void SetupAgent(Agent& agent);

    static void SetSetup(Slot slot, Setup setup);
    static void SetDefaults(Slot slot, Defaults defaults);
    [[nodiscard]] static const Handle<PropertySet>& GetHandle(Slot slot);
    // Whether the agent's runtime set inherits the module.
    [[nodiscard]] static bool AgentHasModule(const Agent& agent, Slot slot);

    // The module's default keys, as its file holds them.
    static void FillDefaults(Slot slot, PropertySet& module);
    // The default file of each module, in the order in which the tool writes them: a stream of the module's
    // default keys, named by its file name. With a cache, each set written joins it unless the name is
    // there already, so that the later modules can name it as their parent.
    static bool WriteDefaultFiles(const std::function<bool(std::string_view name, ByteSpan bytes)>& write);
};

// The bool key of the after-effect module: whether an agent stays bright while a selection dims the rest.
inline constexpr Symbol kSelectableKey{"Selectable"};

}  // namespace kestrune
