-- The scripted tour of the sample: opens the first room, takes its screenshots a few frames apart and quits.
-- It plays the cutscene first; then the first shot shows the camera looking at the hero from where the
-- cutscene left it, the second the camera orbiting him.

SampleTour = true
dofile("_boot.lua")
OpenFirstRoom()

local shots = {
    { name = "sample_room_1.png" },
    { name = "sample_room_2.png", mode = "eOrbit" },
}

ThreadStart(function()
    -- The cutscene first, once the room's agents are there.
    Yield()
    Yield()
    ChorePlayAndWait("cutscene")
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
