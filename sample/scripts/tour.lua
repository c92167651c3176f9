-- The scripted tour of the sample: opens the first room, takes its screenshots a few frames apart and quits.

SampleTour = true
dofile("_boot.lua")
OpenFirstRoom()

local shots = { "sample_room_1.png", "sample_room_2.png" }

ThreadStart(function()
    -- The cutscene starts once the room's agents are there.
    Yield()
    Yield()
    ChorePlay("cutscene")
    for _, name in ipairs(shots) do
        for frame = 1, 10 do Yield() end
        ScreenShot(name)
        Yield()
        Yield()
        print("sample: screenshot " .. name)
    end
    EngineQuit()
end)
