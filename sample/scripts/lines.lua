-- The spoken lines: the innkeeper's greeting, in the game's language, shown on the subtitle agent over the
-- picture and gone after a while; L says it again in the other language. The subtitles of spoken lines, such
-- as those of the cutscenes and the conversation, show there too, and take the agent over from the greeting;
-- while one is spoken, L only switches the language, since the greeting would take the agent from the line
-- and show as far as the line's pace had come.

local otherLanguage = { english = "german", german = "english" }
local saying = 0
-- The subtitle of the line spoken now, if any.
local speaking = nil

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
    if not speaking then SampleSay(2) end
    -- The choices that a conversation waits on show in the new language too.
    if SampleConversation and DialogGetNumChoices(SampleConversation) > 0 then SampleShowChoices(SampleConversation) end
end

function SampleSubtitleCreated(id)
    saying = saying + 1
    speaking = id
    SubtitleBindDisplayAgent(id, "subtitle")
end

function SampleSubtitleDestroyed(id)
    if speaking == id then speaking = nil end
end

SubtitleSetCreateCallback("SampleSubtitleCreated")
SubtitleSetDestroyCallback("SampleSubtitleDestroyed")
Create("sample_lines.imap", false, true)
InputMapperAddEvent("sample_lines.imap", 76, 0, "SampleSwitchLanguage")
InputMapperActivate("sample_lines.imap")
