require "check"

-- The sample's greeting and its click: the traveller greets in the game's language on the subtitle agent, L
-- says it again in the other one, a click on the crate plays the click under a controller of its length, and
-- the line of the cutscene is subtitled.

SampleTour = true
dofile("_boot.lua")
OpenFirstRoom()

ThreadStart(function()
    for frame = 1, 5 do Yield() end
    checkEqual(LanguageGetCurLanguage(), "english", "the game starts in English")
    checkEqual(TextGet("subtitle"), "Welcome, stranger. Touch the crate, if you dare.",
               "the greeting shows without its director's comment")
    SampleSwitchLanguage()
    checkEqual(LanguageGetCurLanguage(), "german", "L switches to German")
    checkEqual(TextGet("subtitle"), "Willkommen, Fremder. Fass die Kiste an, wenn du dich traust.",
               "and the greeting shows in German")
    SampleSwitchLanguage()
    checkEqual(LanguageGetCurLanguage(), "english", "and back")

    SampleClicked({ agent = AgentFind("crate"), agentName = "crate" })
    check(SampleClick ~= nil and math.abs(ControllerGetLength(SampleClick) - 0.06) < 0.01,
          "the click sounds for its length")
    checkEqual(TextGet("label"), "You touch a crate", "and the label answers")

    -- The cutscene's line becomes a subtitle, which the sample shows on its subtitle agent.
    local shown = SampleSubtitleCreated
    function SampleSubtitleCreated(id)
        subtitled = SubtitleGetText(id)
        shown(id)
    end
    SubtitleSetCreateCallback("SampleSubtitleCreated")
    ChorePlayAndWait("cutscene")
    checkEqual(subtitled, "So this is the first room.", "the cutscene's line is subtitled")
    done()
end)
