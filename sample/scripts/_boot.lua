-- The sample game: its first room, a lit, textured set with a skinned character in it.

dofile("walking.lua")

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
    EnableClickToWalk()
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
