require "check"

-- The conversation with the sample's innkeeper through the dialog functions: a run is pending until the
-- manager's step, its choices are read and chosen, her answers are subtitles of the conversation, and a wait
-- ends with it. Asked about the crate she tells where its key is, which a save keeps: the second run loads the
-- save, and finds that known, and of the three choices only the one that can be taken again. The choices keep
-- the sample's label while the conversation runs, and the sample's own save and walk wait until the loaded room
-- has opened; the save says on the label when it fails.

SampleTest = true
dofile("_boot.lua")
-- Without the opening cutscene.
PropertySet(GameLogicGet(), "Opening Seen", true)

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
    SampleTell("That is you, the traveller.")
    local id = DialogRun("traveller.dlg", "traveller")
    SampleConversation = id
    check(id > 0 and DialogIsRunning(id), "a conversation runs from the moment it is asked for")
    checkEqual(DialogGetNumChoices(id), 0, "but offers nothing before the manager's step")
    checkEqual(DialogGetInstanceActiveDlgName(id), "", "nor has an active dialog")
    frames(1)
    checkEqual(DialogGetInstanceActiveDlgName(id), "traveller", "the step starts it")
    checkEqual(DialogGetNumChoices(id), 3, "with three choices")
    local choices = "1: Who are you?   2: What is in the crate?   3: Goodbye."
    Sleep(3.5)
    checkEqual(TextGet("label"), choices, "which stay on the label after what was told before them has gone")
    SampleTell("The well is deep, and dark.")
    Sleep(3.5)
    checkEqual(TextGet("label"), choices, "and come back after what is told while they stand")
    checkEqual(DialogGetChoiceDispText(id, 2), "What is in the crate?", "each with its display text")
    checkEqual(DialogGetChoiceFirstLine(id, 1), "I keep this inn, and the garden behind it.",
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
    checkEqual(spoken, "I keep this inn, and the garden behind it.", "her answer is a subtitle")
    checkEqual(spokenIn, id, "of the conversation")
    framesUntil(function() return DialogGetNumChoices(id) ~= 0 end)
    checkEqual(DialogGetNumChoices(id), 2, "what was asked is not offered again")
    checkEqual(DialogGetChoiceName(id, 1), "crate", "so the crate comes first")
    SampleChoose(1)
    framesUntil(function() return DialogGetNumChoices(id) ~= 0 end)
    check(SampleKnowsOfKey(), "her answer about the crate tells where its key is")
    checkEqual(DialogGetNumChoices(id), 1, "and the crate is not asked about again")
    waitFor(id)
    SampleChoose(1)
    framesUntil(function() return not DialogIsRunning(id) end)
    checkEqual(waited, id, "a thread that waited goes on when the conversation ends")

    -- The driver has put a folder in the place of the sample's slot.
    SampleSave()
    checkEqual(SampleLastSave, nil, "F5 fails when the slot cannot be written")
    checkEqual(TextGet("label"), "The game could not be saved.", "and tells the player so")
    checkEqual(SaveGame("Dialog"), "Dialog.save", "the game is saved")
    done()
end

local function checkRestored()
    check(true, "the saved conversation's game comes back")
    check(SampleKnowsOfKey(), "knowing where the key is")
    frames(5)
    local id = DialogRun("traveller.dlg", "traveller")
    frames(1)
    checkEqual(DialogGetNumChoices(id), 1, "and with what was asked")
    checkEqual(DialogGetChoiceDispText(id, 1), "Goodbye.", "only goodbye is left")
    DialogStop(id)
    frames(2)
    PropertySet(GameLogicGet(), "Has Key", true)
    id = DialogRun("traveller.dlg", "traveller")
    frames(1)
    checkEqual(DialogGetNumChoices(id), 2, "once the traveller has the key")
    checkEqual(DialogGetChoiceDispText(id, 1), "I found your key in the garden.", "he can tell her so")
    DialogStop(id)
    done()
end

if SampleKnowsOfKey() then
    -- F5 before the loaded room has opened would keep a game without its traveller.
    SampleSave()
    checkEqual(SampleLastSave, nil, "the game is not saved before its room has opened")
    -- Nor does a click on the floor then look for a floor that is not there yet, which would complain.
    WalkHeroToClick({})
    SampleOpenRoom()
    ThreadStart(checkRestored)
elseif FileExists("Dialog.save") then
    LoadGame("Dialog")
else
    SampleOpenRoom()
    ThreadStart(talkAndSave)
end
