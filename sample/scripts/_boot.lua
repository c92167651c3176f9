-- The sample game. A traveller comes to an inn at night. The innkeeper tells him that his blankets lie in a
-- locked crate whose key she lost in the garden; he fetches the key from the garden, opens the crate, and the
-- game ends. What he has done lives in the game logic, which the saves keep; a loaded save runs this script
-- again, which opens the room that the save was made in.

local preferences = GetPreferences()
preferences["Windowed"] = true
preferences["Window Size"] = { x = 800, y = 450 }
-- The rooms and the texts hung in front of the camera are laid out for a picture of 16:9, which a window or
-- a screen of another shape shows between black bars rather than cut at its sides.
RenderForce_16_by_9_AspectRatio(true)

-- A fresh game has none of the game's keys yet; a loaded one brings its own.
SampleRestored = PropertyExists(GameLogicGet(), "Room")

dofile("walking.lua")
dofile("lines.lua")
dofile("conversation.lua")
dofile("rooms.lua")

-- The label under the picture names what the cursor points at, and a click on a thing walks the traveller
-- there and does what the thing is for. What it did stays on the label for a while, and the choices of a
-- conversation for as long as it runs: what is told meanwhile gives the label back to them when it goes, and
-- what was told before them does not take them down.
local told = 0
-- The number of what is told on the label now, and what the label shows when it tells nothing.
local telling = nil
local standing = ""

function SampleTell(text)
    told = told + 1
    local mine = told
    telling = mine
    TextSet("label", text)
    ThreadStart(function()
        Sleep(3)
        if telling == mine then
            telling = nil
            TextSet("label", standing)
        end
    end)
end

-- What the label shows for as long as the caller keeps it there, such as the choices of a conversation.
function SampleSetLabel(text)
    standing = text
    telling = nil
    TextSet("label", text)
end

local function naming()
    return telling == nil and not DialogIsRunning()
end

function SampleRolledOn(agent)
    if naming() then TextSet("label", "You see " .. (RolloverGetText(agent) or AgentGetName(agent))) end
end

function SampleRolledOff(agent)
    if naming() then TextSet("label", "") end
end

function SampleClicked(event)
    if event.agent then
        print("sample: clicked " .. event.agentName)
        -- Kept until the next click.
        SampleClick = SoundPlay("click.wav")
        SampleUse(event.agentName)
    end
end

CursorSetTexture("cursor.d3dtx")
RolloverSetRolledOnCallback("SampleRolledOn")
RolloverSetRolledOffCallback("SampleRolledOff")
Create("sample.imap", false, true)
InputMapperAddEvent("sample.imap", 768, 0, "SampleClicked")
InputMapperActivate("sample.imap")
EnableClickToWalk()

-- F5 saves the game with a picture of the screen, F9 loads it again. A cutscene or a change of room is not
-- saved halfway, which a load could not take up again; nor is a room that has not opened yet, at the start or
-- after a load, since its traveller is not there to be kept.
function SampleSave()
    if SampleBusy or not SampleReady then
        print("sample: not saved while busy")
        if SampleReady then SampleTell("Not now.") end
        return
    end
    CacheSaveGameImage()
    SampleLastSave = SaveGame("Sample")
    print("sample: saved " .. tostring(SampleLastSave) .. ": " .. SampleState())
    -- A full disk, say: the slot keeps the last game, which F9 would load.
    if not SampleLastSave then SampleTell("The game could not be saved.") end
end

function SampleLoad()
    print("sample: loading")
    LoadGame("Sample")
end

Create("sample_keys.imap", false, true)
InputMapperAddEvent("sample_keys.imap", 116, 0, "SampleSave")
InputMapperAddEvent("sample_keys.imap", 120, 0, "SampleLoad")
InputMapperActivate("sample_keys.imap")

-- A test script that sets SampleTest opens the room itself.
if not SampleTest then
    SampleOpenRoom()
end
