require "check"

-- The shell script presses "A" and clicks once it reads "ready"; each event reaches a mapped function. Once it
-- reads "held", it holds the button down while another window takes the focus, lets it go there, gives the
-- focus back and clicks again.
seen = {}
buttons = { [0] = 0, [1] = 0 }
function OnKey(event) seen.key = event.code .. ":" .. event.type end
function OnClick(event)
    seen.click = event.code .. ":" .. event.type
    seen.inside = event.x > 0 and event.x < 1 and event.y > 0 and event.y < 1
end
function OnButton(event) buttons[event.type] = buttons[event.type] + 1 end

Create("window.imap", false, true)
InputMapperAddEvent("window.imap", 65, 0, "OnKey")
InputMapperAddEvent("window.imap", 768, 0, "OnClick")
InputMapperAddEvent("window.imap", 768, 0, "OnButton")
InputMapperAddEvent("window.imap", 768, 1, "OnButton")
InputMapperActivate("window.imap")

local function waitFor(condition)
    local waited = 0
    while not condition() and waited < 30 do
        Sleep(0.25)
        waited = waited + 0.25
    end
end

ThreadStart(function()
    Yield()
    Yield()
    print("ready")
    waitFor(function() return seen.key ~= nil and seen.click ~= nil end)
    checkEqual(seen.key, "65:0", "the key press reached the mapper")
    checkEqual(seen.click, "768:0", "the click reached the mapper")
    check(seen.inside, "the click is inside the window")
    print("held")
    -- The press held while the focus went, its release elsewhere, and the click after the focus came back.
    waitFor(function() return buttons[0] >= 3 and buttons[1] >= 3 end)
    Sleep(0.5)
    checkEqual(buttons[0] .. " presses, " .. buttons[1] .. " releases", "3 presses, 3 releases",
        "a button let go in another window is released, and the next click reaches the mapper")
    done()
end)
