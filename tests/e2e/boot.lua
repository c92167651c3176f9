-- runs: 2
require "check"

local preferences = GetPreferences()
local launches = preferences["Usage Launch Count"]
local shutdowns = preferences["Usage Shutdown Count"]
check(launches == 1 or launches == 2, "the launch count is counted")
if launches == 2 then
    checkEqual(shutdowns, 1, "the first run's shutdown was counted")
    checkEqual(preferences["Windowed"], true, "a value set in the first run is kept")
    local session = preferences["Usage Session Execution Time"]
    check(session ~= nil and session > 0, "the first run's time of play was kept")
    checkEqual(preferences["Usage Total Execution Time"], session, "and it is the whole time of play")
else
    checkEqual(shutdowns, nil, "no shutdown before the first")
    checkEqual(preferences["Windowed"], false, "a new preferences file is windowed false")
    preferences["Windowed"] = true
end
checkEqual(GetResetCode(), 1, "a process starts with reset code 1")
checkEqual(ScriptManagerGetCurrentScriptName(), "", "a script is current once it has run")
ThreadStart(function()
    Yield()
    checkEqual(ScriptManagerGetCurrentScriptName(), "_boot.lua", "the boot script is current")
    done()
end)
