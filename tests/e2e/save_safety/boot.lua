-- The game of save_safety.sh. SAVE_MODE says what it does: "save" saves the slot once, as generation
-- SAVE_GENERATION, with a key of SAVE_SIZE letters; "loop" saves it again and again, a generation at a time,
-- until it is killed, and after each save sets the preference "Played Generation" to it; "check" says which
-- generation the preferences kept, loads the slot and says which generation it holds.

local mode = os.getenv("SAVE_MODE")
local state = "safety_state.prop"
SaveLoadGetRuntimeProperties(state)

local function save(generation)
    PropertyCreate(state, "Generation", "int", generation)
    PropertyCreate(state, "Filler", "String", string.rep("x", tonumber(os.getenv("SAVE_SIZE") or "1000")))
    return SaveGame("Slot")
end

if PropertyGet(state, "Generation") ~= nil then
    local filler = PropertyGet(state, "Filler") or ""
    print("restored generation " .. PropertyGet(state, "Generation") .. " filler " .. string.len(filler))
    EngineQuit()
elseif mode == "save" then
    ThreadStart(function()
        Yield()
        Yield()
        CacheSaveGameImage()
        print("result " .. tostring(save(tonumber(os.getenv("SAVE_GENERATION")))))
        EngineQuit()
    end)
elseif mode == "loop" then
    ThreadStart(function()
        -- A save made while the boot script is still loading would name no script to run again.
        Yield()
        local generation = 100
        -- Several saves a frame, so that most of the time goes to writing.
        while true do
            for i = 1, 4 do
                generation = generation + 1
                save(generation)
                print("saved " .. generation)
                PropertyCreate(GetPreferences(), "Played Generation", "int", generation)
            end
            Yield()
        end
    end)
elseif mode == "check" then
    print("played " .. tostring(PropertyGet(GetPreferences(), "Played Generation")))
    LoadGame("Slot")
    ThreadStart(function()
        for i = 1, 5 do
            Yield()
        end
        print("refused")
        EngineQuit()
    end)
end
