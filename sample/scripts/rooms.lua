-- The two rooms, the inn ("room.scene") and its garden ("garden.scene"), joined by a door in the back wall of
-- each: the traveller who steps on the threshold in front of one comes out in front of the other. Each room
-- has an ambience of its own. Here too are the things of the rooms and what a click on each does: the key that
-- the traveller picks up in the garden opens the crate in the inn, and that ends the game. The cutscene that
-- opens the game plays when he first enters the inn, and he says a line when he first enters the garden.

local logic = GameLogicGet()

local function keep(key, type, value)
    if not PropertyExists(logic, key) then PropertyCreate(logic, key, type, value) end
end
keep("Room", "String", "room")
keep("Has Key", "bool", false)
keep("Opening Seen", "bool", false)
keep("Garden Seen", "bool", false)

-- Where the traveller comes out of each room's door, and where he stands to reach each thing.
local rooms = {
    room = {
        title = "inn",
        ambience = "ambience.wav",
        next = "garden",
        arrival = { x = -3.5, y = 0, z = 5.6 },
        spots = {
            keeper = { x = 2.3, y = 0, z = 5.3 },
            crate = { x = 0.2, y = 0, z = 3.8 },
            -- The ball on the crate.
            ball = { x = 0.2, y = 0, z = 3.8 },
            door = { x = -3.5, y = 0, z = 6.7 },
        },
    },
    garden = {
        title = "garden",
        ambience = "garden.wav",
        next = "room",
        arrival = { x = 3.5, y = 0, z = 5.6 },
        spots = {
            key = { x = -2.3, y = 0, z = 2.1 },
            well = { x = 1, y = 0, z = 3.7 },
            door = { x = 3.5, y = 0, z = 6.7 },
        },
    },
}

-- The text agents hang in front of the camera, so that they stay in their places on the screen.
local hung = {
    { agent = "label", place = { x = 0, y = -0.96, z = 2 } },
    { agent = "subtitle", place = { x = 0, y = 0.91, z = 2 } },
    { agent = "title", place = { x = 0, y = 0.55, z = 2 } },
}

function SampleRoomName()
    return PropertyGet(logic, "Room")
end

function SampleHasKey()
    return PropertyGet(logic, "Has Key") == true
end

-- Where the game stands, in words: the room, the key and the traveller's place.
function SampleState()
    local hero = AgentFind("hero") and AgentGetWorldPos("hero")
    local place = hero and string.format("%.1f, %.1f", hero.x, hero.z) or "nowhere"
    return "in the " .. rooms[SampleRoomName()].title .. ", " .. (SampleHasKey() and "with" or "without") ..
        " the key, the traveller at " .. place
end

-- The room that the game is in: the inn at the start.
function SampleOpenRoom()
    SceneOpen(SampleRoomName() .. ".scene")
end

local function playOpening()
    PropertySet(logic, "Opening Seen", true)
    SampleBusy = true
    -- The texts cleared on entering the room change at the end of the frame, and would empty the subtitle of
    -- the cutscene's line that began in it.
    Yield()
    print("sample: the opening cutscene plays")
    SampleOpening = ChorePlay("cutscene")
    ControllerWait(SampleOpening)
    SampleBusy = false
    print("sample: the opening cutscene ends")
    SampleSay(2)
end

-- The start of a room, when its scene opens. Its agents are set up after this, so the rest waits a frame.
local function enter(name)
    local room = rooms[name]
    PropertySet(logic, "Room", name)
    print("sample: the " .. room.title)
    -- The room's ambience, on the ambient channels, faded in. The script holds it for as long as it plays.
    if SampleAmbience then ControllerKill(SampleAmbience) end
    SampleAmbience = SoundPlay(room.ambience, 0.5, 2)
    if SampleAmbience then
        ControllerSetLooping(SampleAmbience, true)
        ControllerSetAmbient(SampleAmbience, true)
    end
    local arriving = SampleArriving
    SampleArriving = nil
    SampleBusy = false
    SampleReady = false
    ThreadStart(function()
        Yield()
        CameraPush("cam")
        -- A room keeps its agents' texts from the last visit or from a save, which are out of date by now.
        for _, text in ipairs(hung) do
            AgentAttach(text.agent, "cam", false)
            AgentSetPos(text.agent, text.place)
            AgentSetRot(text.agent, { x = 0, y = 0, z = 0 })
            TextSet(text.agent, "")
        end
        -- Nor does the label keep the choices of a conversation that ended with the last room.
        SampleSetLabel("")
        if arriving then
            AgentSetPos("hero", room.arrival)
            AgentSetRot("hero", { x = 0, y = 180, z = 0 })
        end
        if name == "garden" and SampleHasKey() then AgentDestroy("key") end
        if SampleRestored then
            SampleRestored = false
            print("sample: restored: " .. SampleState())
        end
        SampleReady = true
        if name == "room" and not PropertyGet(logic, "Opening Seen") then playOpening() end
        if name == "garden" and not PropertyGet(logic, "Garden Seen") then
            PropertySet(logic, "Garden Seen", true)
            SampleSay(11)
        end
    end)
end

function room() enter("room") end
function garden() enter("garden") end

-- The step in front of a door takes the traveller through it.
function SampleCrossThreshold(trigger)
    if SampleArriving then return end
    SampleArriving = true
    SampleBusy = true
    SceneOpen(rooms[SampleRoomName()].next .. ".scene")
end

-- The crate opens with the key, and the game ends: the closing cutscene, the words of the end, and the engine
-- quits.
local function ending()
    SampleBusy = true
    print("sample: the traveller opens the crate with the key")
    SampleTell("You open the crate with the key: blankets!")
    AgentCreate("blankets", "blankets.prop", { x = -1.3, y = 0.8, z = 4 })
    ChorePlayAndWait("ending")
    TextSet("label", "")
    TextSet("subtitle", "")
    TextSet("title", SampleLine(10))
    print("sample: the game ends: " .. TextGet("title"))
    if SampleAmbience then ControllerFadeTo(SampleAmbience, 3, 0) end
    SampleEnded = true
    Sleep(4)
    EngineQuit()
end

-- The ball lies on the crate, whose top is 0.8 high, until it is knocked off; thrown from the floor, it never
-- rises that high.
local function ballOnCrate()
    return AgentGetWorldPos("ball").y > 0.7
end

local actions = {
    hero = function() SampleTell("That is you, the traveller.") end,
    keeper = function() SampleTalk() end,
    crate = function()
        if SampleHasKey() then return ending() end
        print("sample: the crate is locked")
        SampleTell(SampleKnowsOfKey() and "The crate is locked. Its key lies in the garden." or "The crate is locked.")
    end,
    ball = function()
        local onCrate = ballOnCrate()
        ThrowBall()
        SampleTell(onCrate and "You knock the ball off the crate." or "You throw the ball across the floor.")
    end,
    well = function() SampleTell("The well is deep, and dark.") end,
    key = function()
        PropertySet(logic, "Has Key", true)
        AgentDestroy("key")
        print("sample: the traveller picks up the key")
        SampleTell("You pick up the key.")
    end,
    -- The threshold does the rest.
    door = function() end,
}

-- Where the traveller stands to reach a thing: its spot in the room, and for the ball on the floor a step from
-- it, on his side.
local function spotFor(name)
    if name ~= "ball" or ballOnCrate() then return rooms[SampleRoomName()].spots[name] end
    local ball, hero = AgentGetWorldPos("ball"), AgentGetWorldPos("hero")
    local dx, dz = hero.x - ball.x, hero.z - ball.z
    local length = math.sqrt(dx * dx + dz * dz)
    if length < 0.7 then return nil end
    return WalkBoxesPosOnWalkBoxes({ x = ball.x + dx * 0.7 / length, y = 0, z = ball.z + dz * 0.7 / length }, 0)
end

-- A click on a thing: the traveller walks to it and acts.
function SampleUse(name)
    local action = actions[name]
    if SampleBusy or not action then return end
    WalkHeroThenDo(spotFor(name), name, action)
end
