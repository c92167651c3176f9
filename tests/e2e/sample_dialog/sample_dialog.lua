require "check"

-- The conversation with the sample's traveller through the dialog functions: a run is pending until the
-- manager's step, its choices are read and chosen, his answers are subtitles of the conversation, and a wait
-- ends with it. Asked about the crate he gives the key, which a save keeps: the second run loads the save, and
-- finds the key, and of the three choices only the one that can be taken again.

SampleTour = true
dofile("_boot.lua")

-- Frames until the condition holds, ten seconds at most.
local function framesUntil(condition)
    for frame = 1, 300 do
        if condition() then return end
        Yield()
    end
end

local function waitFor(id)
    ThreadStart(function() DialogWait(id) waited = id end)
end

local function talkAndSave()
    frames(5)
    local id = DialogRun("traveller.dlg", "traveller")
    SampleConversation = id
    check(id > 0 and DialogIsRunning(id), "a conversation runs from the moment it is asked for")
    checkEqual(DialogGetNumChoices(id), 0, "but offers nothing before the manager's step")
    checkEqual(DialogGetInstanceActiveDlgName(id), "", "nor has an active dialog")
    frames(1)
    checkEqual(DialogGetInstanceActiveDlgName(id), "traveller", "the step starts it")
    checkEqual(DialogGetNumChoices(id), 3, "with three choices")
    checkEqual(DialogGetChoiceDispText(id, 2), "What is in the crate?", "each with its display text")
    checkEqual(DialogGetChoiceFirstLine(id, 1), "Just a traveller, like you.",
               "and the first line of its answer, without the director's comment")
    checkEqual(DialogSelectChoice(id, 4), false, "a choice beyond the last is refused")

    local shown = SampleSubtitleCreated
    function SampleSubtitleCreated(subtitle)
        spokenIn = SubtitleGetDlgInstanceID(subtitle)
        spoken = SubtitleGetText(subtitle)
        shown(subtitle)
    end
    SubtitleSetCreateCallback("SampleSubtitleCreated")
    SampleChoose(1)
    checkEqual(spoken, "Just a traveller, like you.", "his answer is a subtitle")
    checkEqual(spokenIn, id, "of the conversation")
    framesUntil(function() return DialogGetNumChoices(id) ~= 0 end)
    checkEqual(DialogGetNumChoices(id), 2, "what was asked is not offered again")
    checkEqual(DialogGetChoiceName(id, 1), "crate", "so the crate comes first")
    SampleChoose(1)
    framesUntil(function() return DialogGetNumChoices(id) ~= 0 end)
    check(SampleHasKey(), "his answer about the crate gives the key")
    checkEqual(DialogGetNumChoices(id), 1, "and the crate is not asked about again")
    waitFor(id)
    SampleChoose(1)
    framesUntil(function() return not DialogIsRunning(id) end)
    checkEqual(waited, id, "a thread that waited goes on when the conversation ends")

    SampleClicked({ agent = AgentFind("crate"), agentName = "crate" })
    checkEqual(TextGet("label"), "You open the crate: it is empty", "the key opens the crate")
    checkEqual(SaveGame("Dialog"), "Dialog.save", "the game is saved")
    done()
end

local function checkRestored()
    check(true, "the saved conversation's game comes back")
    check(SampleHasKey(), "with the key")
    frames(5)
    local id = DialogRun("traveller.dlg", "traveller")
    frames(1)
    checkEqual(DialogGetNumChoices(id), 1, "and with what was asked")
    checkEqual(DialogGetChoiceDispText(id, 1), "Goodbye.", "only goodbye is left")
    DialogStop(id)
    done()
end

if SampleHasKey() then
    OpenFirstRoom()
    ThreadStart(checkRestored)
elseif FileExists("Dialog.save") then
    LoadGame("Dialog")
else
    OpenFirstRoom()
    ThreadStart(talkAndSave)
end
