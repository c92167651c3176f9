-- runs: 2
require "check"

-- The first run stores values in the registry, the second reads them back.
if RegistryGetValue("Game", "Volume") == nil then
    check(not RegistryKeyExists("Game"), "no key before the first run")
    RegistrySetValue("Game", "Volume", 0.5)
    RegistrySetValue("Game", "Flag", true)
    RegistrySetValue("Game", "Name", "abc")
    RegistrySetValue("Game", "Twelve", "12")
    RegistrySetValue("Game", "Nothing", nil)
    checkEqual(RegistryGetValue("Missing", "Volume"), nil, "a missing key reads as nil")
else
    checkEqual(RegistryGetValue("Game", "Volume"), 0.5, "a number survives the run")
    checkEqual(RegistryGetValue("Game", "Flag"), true, "so does a Boolean")
    checkEqual(RegistryGetValue("Game", "Name"), "abc", "and a text")
    checkEqual(RegistryGetValue("Game", "Twelve"), 12, "a text that reads as a number is a number")
    checkEqual(RegistryGetValue("Game", "Nothing"), nil, "nil is not stored")
end

-- One table of the fixed answers: the call, and the results as one text.
local function results(...)
    local parts = {}
    for i = 1, arg.n do parts[i] = tostring(arg[i]) end
    return arg.n .. ":" .. table.concat(parts, ",")
end
local fixed = {
    {"IsToolBuild", results(IsToolBuild()), "1:false"},
    {"IsEnginePC", results(IsEnginePC()), "1:true"},
    {"IsEngineWii", results(IsEngineWii()), "1:false"},
    {"GetProjectName", results(GetProjectName()), "1:"},
    {"GameGetName", results(GameGetName()), "1:Kestrune"},
    {"ResetSourceSafe", results(ResetSourceSafe(4)), "1:4"},
    {"GetDateTimeWii", results(GetDateTimeWii()), "1:"},
    {"CanActivateSystemHUD", results(CanActivateSystemHUD()), "1:false"},
    {"ActivateSystemHUD", results(ActivateSystemHUD()), "1:false"},
    {"NetworkErrorOccurred", results(NetworkErrorOccurred()), "1:false"},
    {"NetworkGetLastErrorText", results(NetworkGetLastErrorText()), "1:"},
    {"SetSystemInterruptionDelayTimeToDefault", results(SetSystemInterruptionDelayTimeToDefault(1, 2)), "2:1,2"},
    {"PointerEnable", results(PointerEnable(true, 3)), "0:"},
    {"IsUserSignedIn", results(IsUserSignedIn(0)), "1:true"},
    {"IsUserOnline", results(IsUserOnline(0)), "1:false"},
    {"GetCurrentUserXUID", results(GetCurrentUserXUID()), "1:"},
    {"GetConnectionStatus", results(GetConnectionStatus()), "1:Unknown"},
    {"IsStorageSelected", results(IsStorageSelected()), "1:true"},
    {"ShowSystemMessageUI", results(ShowSystemMessageUI()), "1:false"},
    {"UpdateFriendsAndWait", results(UpdateFriendsAndWait(1, 2)), "0:"},
    {"GetStats", results(GetStats()), "1:nil"},
    {"RegionGetLocale", results(RegionGetLocale()), "1:nil"},
    {"SQLConnect", results(SQLConnect("db")), "2:db,false"},
    {"SQLDisconnect", results(SQLDisconnect("db")), "1:db"},
    {"BreakIntoDebugger", results(BreakIntoDebugger(7)), "1:7"},
    {"FileIsLastErrorCorruptSaveFile", results(FileIsLastErrorCorruptSaveFile()), "1:false"},
    {"ResourcePurge", results(ResourcePurge(1)), "0:"},
    {"InstallGetManual", results(InstallGetManual("NoGame")), "1:nil"},
    {"InstallGetRegistration", results(InstallGetRegistration("NoGame")), "1:nil"},
}
for i = 1, table.getn(fixed) do
    checkEqual(fixed[i][2], fixed[i][3], fixed[i][1])
end

GameSetName("Adventure")
GameSetFriendlyName("Other")
checkEqual(GameGetFriendlyName(), "Adventure", "the friendly name follows the game name")
FullScreen(false)
checkEqual(IsFullScreen(), false, "windowed after FullScreen(false)")
FullScreen()
checkEqual(IsFullScreen(), true, "full screen again")
check(not Execute("no such file.txt"), "a missing file does not open")
check(not Execute("-rf"), "a leading dash is only a name")
UsageSendTracking("launch")

-- Lua's file functions find a file whatever the case and the separators of its name.
local out = io.open("Written.TXT", "w")
out:write("kept")
out:close()
local back = io.open(".\\written.txt", "r")
check(back ~= nil, "a file is found without regard to case")
if back then
    checkEqual(back:read("*a"), "kept", "and it holds what was written")
    back:close()
end
check(os.remove("WRITTEN.txt"), "and it is removed by any spelling")
done()
