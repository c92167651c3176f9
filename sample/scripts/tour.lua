-- The scripted tour of the sample: opens the first room, takes its screenshots a few frames apart and quits.
-- The first shows the camera looking at the hero from where it stands, the second the camera orbiting him.

SampleTour = true
dofile("_boot.lua")
OpenFirstRoom()

local shots = {
    { name = "sample_room_1.png" },
    { name = "sample_room_2.png", mode = "eOrbit" },
}

ThreadStart(function()
    for _, shot in ipairs(shots) do
        if shot.mode then
            CameraSetNavMode("cam", shot.mode)
            CameraSettle("cam")
        end
        for frame = 1, 10 do Yield() end
        ScreenShot(shot.name)
        Yield()
        Yield()
        print("sample: screenshot " .. shot.name)
    end
    local playing = SampleAmbience and ControllerIsPlaying(SampleAmbience)
    print("sample: the ambience " .. (playing and "plays" or "is silent"))
    EngineQuit()
end)
