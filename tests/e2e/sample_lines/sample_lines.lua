require "check"

-- The sample's spoken lines and its click: the line of the opening cutscene is subtitled, then the innkeeper
-- greets in the game's language on the subtitle agent, L says it again in the other one, and shows the choices
-- of a conversation in it, and a click on the crate plays the click under a controller of its length, and the
-- traveller goes there and finds it locked; he knocks the ball off the crate, and throws it where it lies.

SampleTest = true
dofile("_boot.lua")

-- The cutscene's line becomes a subtitle, which the sample shows on its subtitle agent.
local shown = SampleSubtitleCreated
function SampleSubtitleCreated(id)
    subtitled = SubtitleGetText(id)
    shown(id)
end
SubtitleSetCreateCallback("SampleSubtitleCreated")
SampleOpenRoom()

ThreadStart(function()
    frames(5)
    check(SampleOpening ~= nil and ControllerIsPlaying(SampleOpening), "the opening cutscene plays")
    for frame = 1, 300 do
        if subtitled then break end
        Yield()
    end
    -- The room's texts are cleared as it is entered, which must not empty the line that the cutscene begins.
    while ControllerIsPlaying(SampleOpening) and ControllerGetTime(SampleOpening) < 2 do Yield() end
    check(TextGetWidth("subtitle") > 0, "the line shows on the subtitle agent while it is spoken")
    -- While the line is spoken, L leaves the subtitle agent to it: the greeting would show there as far as the
    -- line's pace had come.
    local during = TextGet("subtitle")
    SampleSwitchLanguage()
    checkEqual(LanguageGetCurLanguage(), "german", "L switches the language during the line")
    checkEqual(TextGet("subtitle"), during, "and leaves the line its subtitle")
    SampleSwitchLanguage()
    ControllerWait(SampleOpening)
    checkEqual(subtitled, "So this is the inn at the end of the road.", "and its line is subtitled")
    frames(2)
    checkEqual(LanguageGetCurLanguage(), "english", "the game starts in English")
    checkEqual(TextGet("subtitle"), "Welcome, traveller. Talk to me if you need a bed.",
               "the greeting shows without its director's comment")
    SampleSwitchLanguage()
    checkEqual(LanguageGetCurLanguage(), "german", "L switches to German")
    checkEqual(TextGet("subtitle"), "Willkommen, Reisender. Sprich mit mir, wenn du ein Bett suchst.",
               "and the greeting shows in German")
    SampleSwitchLanguage()
    checkEqual(LanguageGetCurLanguage(), "english", "and back")
    SampleConversation = DialogRun("traveller.dlg", "traveller")
    frames(2)
    SampleSwitchLanguage()
    checkEqual(TextGet("label"), "1: Wer bist du?   2: Was ist in der Kiste?   3: Lebe wohl.",
               "the choices that a conversation waits on switch too")
    SampleSwitchLanguage()
    DialogStop(SampleConversation)
    PropertySet(GetPreferences(), "Game Language Database", "german.langdb")
    Yield()
    checkEqual(LanguageGetCurLanguage(), "german", "the preference chooses the game's database")
    PropertySet(GetPreferences(), "Game Language Database", "english.langdb")
    Yield()
    checkEqual(LanguageGetCurLanguage(), "english", "and chooses it again")

    SampleClicked({ agent = AgentFind("crate"), agentName = "crate" })
    check(SampleClick ~= nil and math.abs(ControllerGetLength(SampleClick) - 0.06) < 0.01,
          "the click sounds for its length")
    for frame = 1, 300 do
        if TextGet("label") ~= "" then break end
        Yield()
    end
    checkEqual(TextGet("label"), "The crate is locked.", "and the traveller finds the crate locked")

    -- The ball is knocked off the crate, and thrown again from where it came to lie, with the traveller beside it.
    local function labelReads(text)
        for frame = 1, 600 do
            if TextGet("label") == text then return true end
            Yield()
        end
    end
    SampleClicked({ agent = AgentFind("ball"), agentName = "ball" })
    check(labelReads("You knock the ball off the crate."), "the traveller knocks the ball off the crate")
    Sleep(3)
    local lying = AgentGetWorldPos("ball")
    SampleClicked({ agent = AgentFind("ball"), agentName = "ball" })
    check(labelReads("You throw the ball across the floor."), "and throws it from the floor")
    local hero = AgentGetWorldPos("hero")
    local away = math.sqrt((hero.x - lying.x) ^ 2 + (hero.z - lying.z) ^ 2)
    check(away < 1, string.format("standing beside it (%.1f away)", away))
    done()
end)
