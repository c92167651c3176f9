require "check"

-- The game window as a player meets it, on a display of 1024 x 768 that a window manager runs. At each line
-- "display: WHAT" the shell script looks at the window through the X server and does what a player would;
-- the script goes on when it sees the outcome.

SampleTest = true
dofile("_boot.lua")
local preferences = GetPreferences()
PropertySet(GameLogicGet(), "Opening Seen", true)
-- The preferences ask for the full screen at a size that the display lacks.
preferences["Windowed"] = false
preferences["Fullscreen Size"] = { x = 1280, y = 720 }
SampleOpenRoom()

-- Longer than the longest frame: a shorter sleep can end more than once in one frame.
local function waitFor(condition, what)
    local waited = 0
    while not condition() and waited < 30 do
        Sleep(0.25)
        waited = waited + 0.25
    end
    check(condition(), what)
end

ThreadStart(function()
    frames(10)
    check(IsFullScreen(), "the game plays in the full screen")
    local size = preferences["Fullscreen Size"]
    check(size.x == 1024 and size.y == 768, "at the display's mode that is closest to the size asked for")
    print("display: fullscreen")
    waitFor(function() return not IsFullScreen() end, "Alt and Enter leave the full screen")
    frames(5)
    print("display: windowed")
    waitFor(IsFullScreen, "Alt and Enter go back to the full screen")
    frames(5)
    print("display: fullscreen again")
    waitFor(function() return not IsFullScreen() end, "and leave it again")

    -- In a window of 4:3 the camera sees less to the sides than in the picture of 16:9 that a letterbox
    -- gives. The ball goes just past the right edge of the narrow picture, where the wide one shows it. The
    -- sample keeps to 16:9 from the start, so the narrow picture is the window's whole.
    RenderForce_16_by_9_AspectRatio(false)
    RenderSetScreenSize(600, 450)
    frames(5)
    -- The room opens again in the narrow window, so that its camera starts there.
    SampleOpenRoom()
    frames(5)
    -- On the floor beside the traveller, moved to the right until it lies past the picture's edge.
    local place = AgentGetWorldPos("hero")
    place.y = 0
    for step = 1, 400 do
        AgentSetWorldPos("ball", place)
        if AgentGetScreenPos("ball").x >= 1.08 then break end
        place.x = place.x - 0.02
    end
    frames(3)
    print("display: narrow")
    Sleep(1)
    RenderSetScreenSize(800, 600)
    RenderForce_16_by_9_AspectRatio(true)
    frames(5)
    ScreenShot("edge.bmp")
    frames(3)
    AgentHide("ball", true)
    frames(3)
    ScreenShot("edge_hidden.bmp")
    frames(3)
    print("display: letterbox")
    Sleep(1)
    done()
end)
