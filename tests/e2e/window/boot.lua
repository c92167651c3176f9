require "check"

-- The shell script presses "A" and clicks once it reads "ready"; each event reaches a mapped function.
seen = {}
function OnKey(event) seen.key = event.code .. ":" .. event.type end
function OnClick(event)
    seen.click = event.code .. ":" .. event.type
    seen.inside = event.x > 0 and event.x < 1 and event.y > 0 and event.y < 1
end

Create("window.imap", false, true)
InputMapperAddEvent("window.imap", 65, 0, "OnKey")
InputMapperAddEvent("window.imap", 768, 0, "OnClick")
InputMapperActivate("window.imap")

ThreadStart(function()
    Yield()
    Yield()
    print("ready")
    local waited = 0
    while (seen.key == nil or seen.click == nil) and waited < 30 do
        Sleep(0.25)
        waited = waited + 0.25
    end
    checkEqual(seen.key, "65:0", "the key press reached the mapper")
    checkEqual(seen.click, "768:0", "the click reached the mapper")
    check(seen.inside, "the click is inside the window")
    done()
end)
