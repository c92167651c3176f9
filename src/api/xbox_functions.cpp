// The group "LuaXbox": the services of a games console, which this platform does not have, and the three
// settings of the pad's cursor.

#include <algorithm>

#include "api/fixed_answers.h"
#include "api/script_groups.h"
#include "core/console.h"
#include "engine/engine_state.h"
#include "engine/preference_keys.h"
#include "input/game_pad.h"

namespace kestrune {
namespace {

using namespace FixedAnswer;

constexpr int kMinimumContentSize = 2097152;

// GetConnectionStatus() -> "Unknown", since there is no console service to ask
int GetConnectionStatus(ScriptCall& call) {
    call.KeepArguments();
    return call.Return("Unknown");
}

// SetContentSize(bytes) warns below the minimum and keeps nothing
int SetContentSize(ScriptCall& call) {
    const int size = call.Int(1);
    if (size < kMinimumContentSize) {
        Log(" WARNING!! - Content size of {} is below minimun.  Setting size to {}\n", size,
            kMinimumContentSize);
    }
    return call.Return();
}

// InputEnableJoystick(on = false): the left stick reports its own moves; off, it moves a cursor instead
int InputEnableJoystick(ScriptCall& call) {
    GamePad::SetJoystickEnabled(call.Bool(1, false));
    return call.Return();
}

// InputSetJoystickDeadzone(first, second): one value sets both
int InputSetJoystickDeadzone(ScriptCall& call) {
    const float first = call.Has(1) ? call.Number(1) : GamePad::kDefaultDeadZone;
    const float second = call.Has(2) ? call.Number(2) : first;
    GamePad::SetJoystickDeadZones(first, second);
    return call.Return();
}

// InputSetCursorLimits(left, top, right, bottom), as fractions of the "Fullscreen Size" preference
int InputSetCursorLimits(ScriptCall& call) {
    float limits[4];
    for (int i = 0; i < 4; ++i)
        limits[i] = std::clamp(call.Has(i + 1) ? call.Number(i + 1) : 0.0f, 0.0f, 1.0f);
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    const Vector2 size = preferences ? preferences->Get<Vector2>(kFullscreenSize, Vector2{}) : Vector2{};
    GamePad::SetCursorLimits(limits[0] * size.x, limits[1] * size.y, limits[2] * size.x, limits[3] * size.y);
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"IsUserSignedIn", Bind<Returns<true>>},
    {"IsUserOnline", Bind<Returns<false>>},
    {"GetCurrentUserXUID", Bind<EmptyText>},
    {"GetConnectionStatus", Bind<GetConnectionStatus>},
    {"IsStorageSelected", Bind<Returns<true>>},
    {"StorageDeviceErrorOnRemoval", Bind<Nothing>},
    {"IsSaveGameCorrupt", Bind<Returns<false>>},
    {"IsSystemUIShowing", Bind<Returns<false>>},
    {"GetPrefsLoaded", Bind<Returns<true>>},
    {"GameRelaunched", Bind<Returns<false>>},
    {"StartPlayingGame", Bind<Nothing>},
    {"StopPlayingGame", Bind<Nothing>},
    {"ShowSignInUI", Bind<Nothing>},
    {"ShowStorageDeviceSelectionUI", Bind<Nothing>},
    {"ShowAchievementsUI", Bind<Nothing>},
    {"ShowMarketplaceUI", Bind<Nothing>},
    {"ShowGamerCardUI", Bind<Nothing>},
    {"ShowSystemMessageUI", Bind<Returns<false>>},
    {"SetRichPresenceGameState", Bind<Nothing>},
    {"WriteAchievement", Bind<Nothing>},
    {"WriteGamerPicture", Bind<Nothing>},
    {"UpdateStatsAndWait", Bind<Nothing>},
    {"UpdateAchievementsAndWait", Bind<Nothing>},
    {"UpdateProfileAndWait", Bind<Nothing>},
    {"UpdateFriendsAndWait", Bind<Nothing>},
    {"GetStats", Bind<NilValue>},
    {"GetStatsMeta", Bind<NilValue>},
    {"GetAchievements", Bind<NilValue>},
    {"GetProfile", Bind<NilValue>},
    {"GetFriends", Bind<NilValue>},
    {"RegionGetGeo", Bind<NilValue>},
    {"RegionGetLocale", Bind<NilValue>},
    {"UpdateStatInt64", Bind<Nothing>},
    {"SetContentName", Bind<Nothing>},
    {"SetContentSize", Bind<SetContentSize>},
    {"InputEnableJoystick", Bind<InputEnableJoystick>},
    {"InputSetJoystickDeadzone", Bind<InputSetJoystickDeadzone>},
    {"InputSetCursorLimits", Bind<InputSetCursorLimits>},
};

}  // namespace

ScriptFunctionGroup gLuaXbox{"LuaXbox", gFunctions};

}  // namespace kestrune
