require "check"

if GetResetCode() == 1 then
    check(not GetResetUserBit(3), "no user bit at the start")
    SetResetUserBit(3, true)
    SetResetUserBit(8, true)
    GetPreferences()["Windowed"] = true
    frameBeforeReset = GetFrameNumber()
    check(os.setlocale("de_DE.UTF-8", "numeric"), "a script gives the process a locale with a decimal comma")
    SetResetUserBit(4, false)
    print("frame " .. frameBeforeReset)
    ResetSystemHardware()
else
    checkEqual(GetResetCode(), 2, "the restarted engine has reset code 2")
    check(GetResetUserBit(3), "a user bit survives the restart")
    check(not GetResetUserBit(8), "bit 8 is no user bit")
    checkEqual(GetPreferences()["Windowed"], true, "a changed preference survives the restart")
    checkEqual(frameBeforeReset, nil, "the globals of the first pass are gone")
    checkEqual(tostring(0.5), "0.5", "and so is the locale that a script of the first pass set")
    check(GetFrameNumber() > 2, "the frame counter goes on")
    checkEqual(GetPreferences()["Usage Launch Count"], 2, "a restart counts as a launch")
    checkEqual(GetPreferences()["Usage Shutdown Count"], nil, "but not as a shutdown")
    done()
end
