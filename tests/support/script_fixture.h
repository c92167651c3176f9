#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/blowfish.h"
#include "core/random.h"
#include "platform/clock.h"
#include "script/loading_call.h"
#include "script/lua.h"
#include "script/script_function.h"
#include "script/script_manager.h"
#include "support/resource_fixture.h"

namespace kestrune {

// Lets the collector run a whole cycle at each of its steps, which any new table or text may take, and puts
// in a finalizer of the script's that comes back for each cycle. Once the script sets the global `armed` to a
// count, the finalizer of that turn, counted from then, sets it to false and runs the action. Arming again
// ends the finalizer armed before, so that one counts the turns and runs its action alone.
inline void ArmFinalizer(std::string_view action) {
    ScriptManager::ExecuteCommand(
        "collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000000) collectgarbage()"
        " armings = (armings or 0) + 1 local mine = armings"
        " local function arm() local proxy = newproxy(true) getmetatable(proxy).__gc = function()"
        " if armings ~= mine then return end"
        " if armed then armed = armed - 1 if armed == 0 then armed = false " +
        std::string(action) + " end end arm() end end arm()");
}

// Arms the finalizer for the first cycle from now on, which the engine's own code then starts: without a
// command, whose own allocations would run the finalizer first.
inline void ArmFinalizerForTheNextCycle() {
    lua_pushnumber(ScriptManager::GetLuaState(), 1);
    lua_setglobal(ScriptManager::GetLuaState(), "armed");
}

// Runs the command with the finalizer armed for the first cycle that the command starts; answers whether
// the finalizer ran within it.
// Seeds the generator so that its next draw is the given one.
inline void SeedForDraw(int draw) {
    for (std::uint32_t seed = 0;; ++seed) {
        Random::Seed(seed);
        if (Random::Next() == draw) return Random::Seed(seed);
    }
}

inline bool RunsTheFinalizer(std::string_view action, std::string_view command) {
    ArmFinalizer(action);
    ScriptManager::ExecuteCommand("armed = 1 " + std::string(command));
    return ScriptManager::ExecuteCommand("return armed") == std::vector<String>{"false"};
}

// Runs the text as the loading call at the cache's next load: the clock is stepped past the second in which a
// new call waits. With `kAtEveryLoad` it is stepped again at each chance that a load gives the call, so that
// the call runs again at a later load of the same operation, as it does when the loads take their time. A
// call that a script set before, whose change would otherwise wait for the frames that apply it, is cleared
// first, and at the end the call is cleared and the clock runs free.
class LoadingCallScope {
public:
    enum Runs { kAtNextLoad, kAtEveryLoad };

    LoadingCallScope(ObjCacheMgr& cache, std::string_view text, Runs runs = kAtNextLoad) : mCache(cache) {
        cache.SetLoadingProgressHook(runs == kAtEveryLoad ? StepAndUpdate
                                                          : LoadingCall::UpdateLoadingProgress);
        Clear();
        LoadingCall::SetLoadingCall(text);
        platform::SetClockStep(1100);
        platform::StepClock();
    }
    ~LoadingCallScope() {
        Clear();
        platform::SetClockStep(std::nullopt);
        mCache.SetLoadingProgressHook(nullptr);
    }
    LoadingCallScope(const LoadingCallScope&) = delete;
    LoadingCallScope& operator=(const LoadingCallScope&) = delete;

private:
    static void StepAndUpdate() {
        platform::StepClock();
        LoadingCall::UpdateLoadingProgress();
    }
    // As the frames that follow a cleared call would.
    static void Clear() {
        LoadingCall::SetLoadingCall("");
        for (int i = 0; i < 3; ++i) LoadingCall::ApplyPendingLoadingCall();
    }

    ObjCacheMgr& mCache;
};

// Adds a fresh script state that has the given groups of script functions.
class ScriptFixture : public ResourceFixture {
protected:
    explicit ScriptFixture(std::span<const ScriptFunctionGroup* const> groups) {
        ScriptManager::SetFunctionGroups(groups);
        ScriptManager::Init();
    }
    ~ScriptFixture() override { ScriptManager::Shutdown(); }

    static lua_State* State() { return ScriptManager::GetLuaState(); }

    // Runs the text as a command and answers its results.
    static std::vector<String> Run(std::string_view text) { return ScriptManager::ExecuteCommand(text); }

    // An enciphered script in the game folder.
    void WriteScript(std::string_view name, std::string_view text) {
        Bytes bytes(text.begin(), text.end());
        GetEngineCipher().EncryptWholeBlocks(bytes);
        mGame.Write(String(name).SetExtension("lenc"), bytes);
    }
};

}  // namespace kestrune
