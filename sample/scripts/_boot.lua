-- The sample game: its first room, a lit, textured set with a skinned character in it.

local preferences = GetPreferences()
preferences["Windowed"] = true
preferences["Window Size"] = { x = 800, y = 450 }

-- The start of the first room: its camera.
-- The agents are set up after it, so the camera is pushed a frame later.
function room()
    print("sample: the first room")
    ThreadStart(function()
        Yield()
        if CameraPush then CameraPush("cam") end
    end)
end

function OpenFirstRoom()
    if SceneOpen then
        SceneOpen("room.scene")
    else
        print("sample: this engine cannot open scenes from scripts yet")
    end
end

-- F5 saves the game with a picture of the screen, F9 loads it again.
function SampleSave()
    CacheSaveGameImage()
    print("sample: saved " .. tostring(SaveGame("Sample")))
end

function SampleLoad()
    print("sample: loading")
    LoadGame("Sample")
end

Create("sample_keys.imap", false, true)
InputMapperAddEvent("sample_keys.imap", 116, 0, "SampleSave")
InputMapperAddEvent("sample_keys.imap", 120, 0, "SampleLoad")
InputMapperActivate("sample_keys.imap")

if not SampleTour then
    OpenFirstRoom()
end
