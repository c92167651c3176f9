-- The spoken lines: the innkeeper's greeting, in the game's language, shown on the subtitle agent over the
-- picture and gone after a while; L says it again in the other language. The subtitles of spoken lines, such
-- as those of the cutscenes and the conversation, show there too, and take the agent over from the greeting.

local otherLanguage = { english = "german", german = "english" }
local saying = 0

function SampleLine(id)
    return LanguageGetTextFromID(LanguageGetCurLanguage(), id)
end

function SampleSay(id)
    saying = saying + 1
    local mine = saying
    TextSet("subtitle", SampleLine(id))
    print("sample: says " .. TextGet("subtitle"))
    ThreadStart(function()
        Sleep(5)
        if saying == mine then TextSet("subtitle", "") end
    end)
end

function SampleSwitchLanguage()
    LanguageSetDatabase(otherLanguage[LanguageGetCurLanguage()] or "english")
    SampleSay(2)
    -- The choices that a conversation waits on show in the new language too.
    if SampleConversation and DialogGetNumChoices(SampleConversation) > 0 then SampleShowChoices(SampleConversation) end
end

function SampleSubtitleCreated(id)
    saying = saying + 1
    SubtitleBindDisplayAgent(id, "subtitle")
end

SubtitleSetCreateCallback("SampleSubtitleCreated")
Create("sample_lines.imap", false, true)
InputMapperAddEvent("sample_lines.imap", 76, 0, "SampleSwitchLanguage")
InputMapperActivate("sample_lines.imap")
