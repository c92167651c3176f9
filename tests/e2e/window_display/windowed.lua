-- Leaves preferences that ask for a window, which a game in the full screen then changes.
GetPreferences()["Windowed"] = true
EngineQuit()
