-- The tour: the sample game played from its start to its end through real input. It runs the game as
-- _boot.lua does, and at each step asks a driver outside the engine to act in the window, with a line
-- "tour: click X Y" (a click at that pixel of the window's client area, after moving the pointer there),
-- "tour: point X Y" (only the move) or "tour: key NAME"; then it waits for the game's answer.
-- tests/e2e/sample_tour.sh is that driver. Screenshots are taken at the stops; the game quits by itself at
-- its end.
--
-- The game is saved in the garden with the key, and loaded in the inn; the load runs this script again, in
-- the garden, and the tour goes on from there.

dofile("_boot.lua")

-- The size of the window's client area, which the picture fills.
local width, height = 800, 450
local function ask(what)
    print("tour: " .. what)
end

local function at(verb, position)
    ask(string.format("%s %d %d", verb, math.floor(position.x * width), math.floor(position.y * height)))
end

-- Waits for the condition, a minute and a half at most; else the tour ends there. The time is the wall's, since
-- the driver acts in it, while the game's clock runs with the frames.
local function waitFor(what, condition)
    local start = os.time()
    while not condition() do
        if os.time() - start > 90 then
            local cursor = CursorGetPos()
            print("sample: the tour gave up waiting for " .. what .. "; the label reads \"" ..
                tostring(TextGet("label")) .. "\", the cursor is at " .. cursor.x .. ", " .. cursor.y)
            EngineQuit()
            while true do Yield() end
        end
        Yield()
    end
end

local function settle(frames)
    for frame = 1, frames or 10 do Yield() end
end

local function shot(name)
    ScreenShot(name)
    Yield()
    Yield()
    print("sample: screenshot " .. name)
end

local function stands()
    return not PathAgentIsPathing("hero")
end

-- A click on the thing, and a wait until the traveller has walked to it.
local function clickOn(agent)
    at("click", AgentGetSelectionScreenPos(agent))
    waitFor("the walk to the " .. agent, function() return PathAgentIsPathing("hero") end)
    waitFor("the end of the walk", stands)
end

local function choose(n, asked)
    waitFor("the choices", function() return DialogGetNumChoices(SampleConversation) > 0 end)
    ask("key " .. n)
    waitFor("the answer", function() return asked() end)
end

local function ambience()
    local playing = SampleAmbience and ControllerIsPlaying(SampleAmbience)
    print("sample: the ambience of the " .. (SampleRoomName() == "room" and "inn" or "garden") ..
        (playing and " plays" or " is silent"))
end

local function through(door, room)
    clickOn(door)
    waitFor("the " .. room, function() return SampleRoomName() == room and SampleReady end)
    settle()
    ambience()
end

-- From the start to the save, and the load.
local function firstHalf()
    waitFor("the inn", function() return SampleReady and SampleOpening end)
    -- A marker on the traveller's head shows that he turns it to the camera while he speaks.
    local gaze = AgentCreate("gaze", "marker.prop")
    AgentAttachToNode(gaze, "hero", "head", false)
    local before = AgentGetWorldRot(gaze)
    while ControllerIsPlaying(SampleOpening) and ControllerGetTime(SampleOpening) < 2 do Yield() end
    local during = AgentGetWorldRot(gaze)
    shot("sample_opening.png")
    local turn = math.abs(during.x - before.x) + math.abs(during.y - before.y)
    print("sample: the traveller " .. (turn > 1 and "turns his head to the camera" or "keeps his head still"))
    waitFor("the end of the opening", function() return not SampleBusy end)
    settle()
    ambience()
    shot("sample_room_1.png")

    -- A walk across the floor, round the crate.
    at("click", CameraGetScreenPosFromWorldPos("cam", { x = -2.5, y = 0, z = 5.5 }))
    waitFor("the walk", function() return PathAgentIsPathing("hero") end)
    waitFor("the end of the walk", stands)
    local hero = AgentGetWorldPos("hero")
    print(string.format("sample: the traveller stands at %.1f, %.1f", hero.x, hero.z))

    -- The pointer on the innkeeper names her; a click walks the traveller to her, and they talk.
    at("point", AgentGetSelectionScreenPos("keeper"))
    waitFor("the label", function() return TextGet("label") == "You see the innkeeper" end)
    print("sample: the label reads \"" .. TextGet("label") .. "\"")
    shot("sample_room_2.png")
    clickOn("keeper")
    waitFor("the conversation", function() return SampleConversation and DialogGetNumChoices(SampleConversation) > 0 end)
    settle()
    shot("sample_room_3.png")
    choose(1, function() return DialogGetNumChoices(SampleConversation) == 2 end)
    choose(1, SampleKnowsOfKey)
    choose(1, function() return not DialogIsRunning(SampleConversation) end)

    clickOn("crate")
    settle()
    print("sample: the label reads \"" .. TextGet("label") .. "\"")

    through("door", "garden")
    shot("sample_garden_1.png")
    clickOn("key")
    waitFor("the key", SampleHasKey)
    settle()
    print("sample: the label reads \"" .. TextGet("label") .. "\"")
    ask("key F5")
    waitFor("the save", function() return SampleLastSave end)

    through("door", "room")
    ask("key F9")
end

-- From the load to the end.
local function secondHalf()
    waitFor("the garden", function() return SampleReady end)
    settle()
    print("sample: the key " .. (AgentFind("key") and "lies in the garden again" or "stays with the traveller"))
    shot("sample_garden_2.png")
    through("door", "room")
    -- The innkeeper hears that the key is found, and the crate opens.
    clickOn("keeper")
    choose(1, function() return DialogGetNumChoices(SampleConversation) == 1 end)
    choose(1, function() return not DialogIsRunning(SampleConversation) end)
    clickOn("crate")
    waitFor("the end", function() return SampleEnded end)
    settle(30)
    shot("sample_end.png")
end

ThreadStart(SampleRestored and secondHalf or firstHalf)
