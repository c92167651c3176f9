-- The scripted tour of the sample: opens the first room, points the cursor at the traveller and at the
-- crate, takes a screenshot of each a few frames apart and quits.

SampleTour = true
dofile("_boot.lua")
OpenFirstRoom()

local stops = { { "hero", "sample_room_1.png" }, { "crate", "sample_room_2.png" } }

ThreadStart(function()
    for _, stop in ipairs(stops) do
        for frame = 1, 10 do Yield() end
        local position = AgentGetSelectionScreenPos(stop[1])
        CursorSetPos(position)
        for frame = 1, 3 do Yield() end
        -- Without a display there is no pointer to move: the label names what lies at that point.
        if not CursorGetAgent() then SampleRolledOn(AgentAtScreenPos(position)) end
        print("sample: the label reads \"" .. tostring(TextGet("label")) .. "\"")
        ScreenShot(stop[2])
        Yield()
        Yield()
        print("sample: screenshot " .. stop[2])
    end
    EngineQuit()
end)
