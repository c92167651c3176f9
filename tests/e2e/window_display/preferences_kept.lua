-- Run after a game whose display went away: prints whether the preferences that it left ask for a window,
-- and whether the shutdown of every run before this one was counted.
local preferences = GetPreferences()
print("windowed: " .. tostring(preferences["Windowed"]))
print("counted: " .. tostring(preferences["Usage Shutdown Count"] == preferences["Usage Launch Count"] - 1))
EngineQuit()
