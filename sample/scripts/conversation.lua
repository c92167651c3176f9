-- The conversation with the innkeeper: a click on her starts it, its choices stand on the label, and the keys
-- 1 to 4 choose; her answers show as subtitles. Asked about the crate, she tells where its key is; that, like
-- what has been asked, stays with the game and its saves.

local knowsOfKey = "Knows Of Key"

-- The runtime game logic holds the key from the start, so that the conversation's rule can change it; a
-- restored save brings its own.
if not PropertyExists(GameLogicGet(), knowsOfKey) then
    PropertyCreate(GameLogicGet(), knowsOfKey, "bool", false)
end

function SampleKnowsOfKey()
    return PropertyGet(GameLogicGet(), knowsOfKey) == true
end

function SampleTalk()
    if SampleConversation and DialogIsRunning(SampleConversation) then return end
    SampleConversation = DialogRun("traveller.dlg", "traveller")
end

function SampleShowChoices(id)
    local choices = {}
    for n = 1, DialogGetNumChoices(id) do
        table.insert(choices, n .. ": " .. DialogGetChoiceDispText(id, n))
    end
    SampleSetLabel(table.concat(choices, "   "))
    print("sample: the choices are " .. table.concat(choices, ", "))
end

function SampleChoose(n)
    if not SampleConversation then return end
    local name = DialogGetChoiceName(SampleConversation, n)
    if DialogSelectChoice(SampleConversation, n) then
        print("sample: asked " .. name)
        SampleSetLabel("")
    end
end

function SampleConversationEnded(id)
    print("sample: the conversation ends")
    SampleSetLabel("")
end

DialogUISetNewChoiceCallback("SampleShowChoices")
DialogUISetDlgEndCallback("SampleConversationEnded")

function SampleChoose1() SampleChoose(1) end
function SampleChoose2() SampleChoose(2) end
function SampleChoose3() SampleChoose(3) end
function SampleChoose4() SampleChoose(4) end

Create("sample_talk.imap", false, true)
InputMapperAddEvent("sample_talk.imap", 49, 0, "SampleChoose1")
InputMapperAddEvent("sample_talk.imap", 50, 0, "SampleChoose2")
InputMapperAddEvent("sample_talk.imap", 51, 0, "SampleChoose3")
InputMapperAddEvent("sample_talk.imap", 52, 0, "SampleChoose4")
InputMapperActivate("sample_talk.imap")
