-- The sample game: its first room, a lit, textured set with a skinned character in it, and the hum of the room.

local preferences = GetPreferences()
preferences["Windowed"] = true
preferences["Window Size"] = { x = 800, y = 450 }

-- The start of the first room: its camera.
-- The agents are set up after it, so the camera is pushed a frame later.
function room()
    print("sample: the first room")
    -- The hum of the room, on the ambient channels, faded in. The script holds it for as long as it plays.
    SampleAmbience = SoundPlay("ambience.wav", 0.5, 2)
    if SampleAmbience then
        ControllerSetLooping(SampleAmbience, true)
        ControllerSetAmbient(SampleAmbience, true)
    end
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

if not SampleTour then
    OpenFirstRoom()
end
