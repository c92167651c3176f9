-- Run after a game whose display went away: prints whether the preferences that it left ask for a window.
print("windowed: " .. tostring(GetPreferences()["Windowed"]))
EngineQuit()
