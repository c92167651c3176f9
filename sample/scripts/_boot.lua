-- The sample game: its first room, a lit, textured set with a skinned character in it, and the hum of the room.

dofile("walking.lua")

local preferences = GetPreferences()
preferences["Windowed"] = true
preferences["Window Size"] = { x = 800, y = 450 }

-- The start of the first room: its camera.
-- The agents are set up after it, so the camera is pushed a frame later.
function room()
    print("sample: the first room")
    -- The hum of the room, on the ambient channels, faded in. The script holds it for as long as it plays.
    SampleAmbience = SoundPlay("ambience.wav", 0.5, 2)
    if SampleAmbience then
        ControllerSetLooping(SampleAmbience, true)
        ControllerSetAmbient(SampleAmbience, true)
    end
    ThreadStart(function()
        Yield()
        if CameraPush then CameraPush("cam") end
        SampleSay(2)
    end)
    EnableClickToWalk()
end

-- The label under the picture names what the cursor points at, and a click on a thing answers.
function SampleRolledOn(agent)
    TextSet("label", "You see " .. (RolloverGetText(agent) or AgentGetName(agent)))
end

function SampleRolledOff(agent)
    TextSet("label", "")
end

function SampleClicked(event)
    if event.agent then
        print("sample: clicked " .. event.agentName)
        -- Kept until the next click.
        SampleClick = SoundPlay("click.wav")
        TextSet("label", "You touch " .. (RolloverGetText(event.agent) or event.agentName))
        if event.agentName == "hero" then SampleTalk() end
        if event.agentName == "crate" and SampleHasKey() then TextSet("label", "You open the crate: it is empty") end
    end
end

CursorSetTexture("cursor.d3dtx")
RolloverSetRolledOnCallback("SampleRolledOn")
RolloverSetRolledOffCallback("SampleRolledOff")
Create("sample.imap", false, true)
InputMapperAddEvent("sample.imap", 768, 0, "SampleClicked")
InputMapperActivate("sample.imap")

function OpenFirstRoom()
    if SceneOpen then
        SceneOpen("room.scene")
    else
        print("sample: this engine cannot open scenes from scripts yet")
    end
end

-- F5 saves the game with a picture of the screen, F9 loads it again.
function SampleSave()
    CacheSaveGameImage()
    print("sample: saved " .. tostring(SaveGame("Sample")))
end

function SampleLoad()
    print("sample: loading")
    LoadGame("Sample")
end

Create("sample_keys.imap", false, true)
InputMapperAddEvent("sample_keys.imap", 116, 0, "SampleSave")
InputMapperAddEvent("sample_keys.imap", 120, 0, "SampleLoad")
InputMapperActivate("sample_keys.imap")

dofile("lines.lua")
dofile("conversation.lua")

if not SampleTour then
    OpenFirstRoom()
end
