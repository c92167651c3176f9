require "check"

-- The sample's greeting and its click: the traveller greets in the game's language on the subtitle agent, L
-- says it again in the other one, and a click on the crate plays the click under a controller of its length.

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
    done()
end)
