-- The scripted tour of the sample: opens the first room, plays its cutscene, and takes a screenshot at each
-- stop a few frames after it: the cursor on the traveller; the hero after he has walked round the crate while
-- the ball that he knocked off it bounced away, with the cursor on the crate; the camera orbiting the hero.
-- Then it talks with the traveller, taking the first choice each time, and opens the crate with his key.

SampleTour = true
dofile("_boot.lua")
OpenFirstRoom()

local stops = {
    { agent = "hero", shot = "sample_room_1.png" },
    { agent = "crate", shot = "sample_room_2.png", walkTo = { x = -2.5, y = 0, z = 5.5 }, throw = true },
    { agent = "hero", shot = "sample_room_3.png", camera = "eOrbit" },
}

ThreadStart(function()
    -- The cutscene first, once the room's agents are there. A marker on the traveller's head shows that he
    -- turns it to the camera while he speaks.
    Yield()
    Yield()
    local gaze = AgentCreate("gaze", "marker.prop")
    AgentAttachToNode(gaze, "hero", "head", false)
    local before = AgentGetWorldRot(gaze)
    local cutscene = ChorePlay("cutscene")
    -- Two seconds into the cutscene, whatever the frames take.
    while ControllerIsPlaying(cutscene) and ControllerGetTime(cutscene) < 2 do Yield() end
    local during = AgentGetWorldRot(gaze)
    local turn = math.abs(during.x - before.x) + math.abs(during.y - before.y)
    print("sample: the traveller " .. (turn > 1 and "turns his head to the camera" or "keeps his head still"))
    while ControllerIsPlaying(cutscene) do Yield() end
    for _, stop in ipairs(stops) do
        if stop.camera then
            CameraSetNavMode("cam", stop.camera)
            CameraSettle("cam")
        end
        if stop.throw then ThrowBall() end
        if stop.walkTo then PathAgentToAndWait("hero", stop.walkTo) end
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
    SampleChooser = function() return 1 end
    SampleTalk()
    DialogWait(SampleConversation)
    print("sample: the traveller has " .. (SampleHasKey() and "given the key" or "kept the key"))
    SampleClicked({ agent = AgentFind("crate"), agentName = "crate" })
    print("sample: the label reads \"" .. tostring(TextGet("label")) .. "\"")
    local playing = SampleAmbience and ControllerIsPlaying(SampleAmbience)
    print("sample: the ambience " .. (playing and "plays" or "is silent"))
    EngineQuit()
end)
