require "check"

-- The sample in a window of 4:3, as on a screen of that shape: the conversation's choices, the longest line
-- of its label, show on the picture with the floor at either side of their panel. The shell script looks at
-- the screenshot.

SampleTest = true
dofile("_boot.lua")
PropertySet(GameLogicGet(), "Opening Seen", true)
RenderSetScreenSize(600, 450)
SampleOpenRoom()

ThreadStart(function()
    frames(10)
    SampleConversation = DialogRun("traveller.dlg", "traveller")
    for frame = 1, 300 do
        if DialogGetNumChoices(SampleConversation) > 0 then break end
        Yield()
    end
    checkEqual(TextGet("label"), "1: Who are you?   2: What is in the crate?   3: Goodbye.", "the choices show")
    frames(3)
    ScreenShot("narrow.bmp")
    frames(3)
    done()
end)
