-- runs: 2
-- A game saved in one process comes back in the next: the saved script runs again in a fresh state, the
-- runtime keys are back, and each agent gets its saved place once, when it appears.
require "check"

local state = "e2e_state.prop"
check(SaveLoadGetRuntimeProperties(state) ~= nil, "the runtime set is there")

function room()
end

local function makeRoom()
    Create("hero.prop", false, true)
    SceneCreate("room.scene")
    SceneOpen("room")
end

local function createHero()
    -- Not transient, so the save records it.
    return AgentCreate("Hero", "hero.prop", {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, "room.scene", false, false)
end

if PropertyGet(state, "Phase") ~= nil then
    ThreadStart(function()
        checkEqual(PropertyGet(state, "Phase"), "saved", "a save asked for as the engine shuts down is refused")
        check(true, "the saved script runs again after the load")
        checkEqual(PropertyGet(state, "Coins"), 12, "a runtime key is restored")
        makeRoom()
        frames(4)
        local hero = createHero()
        frames(1)
        local position = AgentGetPos(hero)
        check(near(position.x, 4) and near(position.y, 5) and near(position.z, 6),
            "the agent made frames after the load stands where it was saved")
        AgentSetPos(hero, {x = 1, y = 1, z = 1})
        AgentCreate("Other", "hero.prop", {x = 0, y = 0, z = 0})
        frames(2)
        checkEqual(AgentGetPos(hero).x, 1, "and is placed only once")
        done()
    end)
elseif FileExists("Slot.save") then
    -- A load of a missing save leaves this game running.
    LoadGame("Missing")
    ThreadStart(function()
        frames(3)
        check(true, "a missing save leaves the game running")
        LoadGame("Slot")
        frames(3)
        check(false, "the script that asked for the load does not outlive its frame")
    end)
else
    ThreadStart(function()
        makeRoom()
        frames(2)
        local hero = createHero()
        frames(1)
        AgentSetPos(hero, {x = 4, y = 5, z = 6})
        PropertyCreate(state, "Phase", "String", "saved")
        PropertyCreate(state, "Coins", "int", 12)
        CacheSaveGameImage()
        checkEqual(SaveGame("C:\\Saves\\Slot"), "Slot.save", "a save answers its file name")
        -- The engine's shutdown takes the hero down with the rest: what is left then is no game to save.
        AgentAddOnDestroyCallback(hero, function()
            PropertySet(state, "Phase", "taken down")
            SaveGame("Slot")
        end)
        done()
    end)
end
