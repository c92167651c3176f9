-- The scripted tour of the sample: opens the first room, plays its cutscene, points the cursor at the
-- traveller and at the crate, then lets the camera orbit the hero, takes a screenshot of each a few frames apart
-- and quits.

SampleTour = true
dofile("_boot.lua")
OpenFirstRoom()

local stops = {
    { agent = "hero", shot = "sample_room_1.png" },
    { agent = "crate", shot = "sample_room_2.png" },
    { agent = "hero", shot = "sample_room_3.png", camera = "eOrbit" },
}

ThreadStart(function()
    -- The cutscene first, once the room's agents are there.
    Yield()
    Yield()
    ChorePlayAndWait("cutscene")
    for _, stop in ipairs(stops) do
        if stop.camera then
            CameraSetNavMode("cam", stop.camera)
            CameraSettle("cam")
        end
        for frame = 1, 10 do Yield() end
        local position = AgentGetSelectionScreenPos(stop.agent)
        CursorSetPos(position)
        for frame = 1, 3 do Yield() end
        -- Without a display there is no pointer to move: the label names what lies at that point.
        if not CursorGetAgent() then SampleRolledOn(AgentAtScreenPos(position)) end
        print("sample: the label reads \"" .. tostring(TextGet("label")) .. "\"")
        ScreenShot(stop.shot)
        Yield()
        Yield()
        print("sample: screenshot " .. stop.shot)
    end
    local playing = SampleAmbience and ControllerIsPlaying(SampleAmbience)
    print("sample: the ambience " .. (playing and "plays" or "is silent"))
    EngineQuit()
end)
