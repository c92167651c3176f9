require "check"

-- The sample's inn under a real pointer. The shell script moves the pointer to the client pixel that
-- this script prints after "point", waits, clicks there, and the script checks what the engine saw. With
-- PickingLetterbox the window is 800 x 600 and the picture a 16:9 band across it.

SampleTest = true
dofile("_boot.lua")
if PickingLetterbox then
    RenderSetScreenSize(800, 600)
    RenderForce_16_by_9_AspectRatio(true)
end
-- Without the opening cutscene, whose camera moves.
PropertySet(GameLogicGet(), "Opening Seen", true)
SampleOpenRoom()

clicked = nil
function SampleClicked(event)
    clicked = event.agentName
end
rolled = {}
function OnRollover(event)
    table.insert(rolled, event.agentName .. ":" .. event.type)
end
InputMapperAddEvent("sample.imap", 800, 0, "OnRollover")
InputMapperAddEvent("sample.imap", 800, 1, "OnRollover")

ThreadStart(function()
    for frame = 1, 10 do Yield() end
    local view = AgentGetSelectionScreenPos("hero")
    local top = PickingLetterbox and 75 or 0
    print("point " .. math.floor(view.x * 800) .. " " .. math.floor(top + view.y * 450))
    local waited = 0
    while clicked == nil and waited < 30 do
        Sleep(0.1)
        waited = waited + 0.1
    end
    checkEqual(clicked, "hero", "the click names the agent under the pointer")
    checkEqual(AgentGetName(CursorGetAgent()), "hero", "the cursor lies over the traveller")
    checkEqual(AgentGetName(AgentAtCursorPos()), "hero", "so does the agent at the cursor")
    checkEqual(AgentGetName(AgentAtScreenPos(view)), "hero", "and the agent at its screen position")
    check(AgentIsUnderCursor("hero") and not AgentIsUnderCursor("crate"), "only the traveller is under it")
    -- The rollover comes with the frame's cursor update, which may follow the click.
    waited = 0
    while TextGet("label") ~= "You see the traveller" and waited < 3 do
        Sleep(0.1)
        waited = waited + 0.1
    end
    checkEqual(TextGet("label"), "You see the traveller", "the label names it")

    -- The cursor as fractions of the client area, and the point under it at the depth of the traveller: the
    -- depth of a point on the world's Z axis, which the camera looks down on.
    local cursor = CursorGetPos()
    local height = PickingLetterbox and 600 or 450
    check(math.abs(cursor.x - view.x) < 0.01 and math.abs(cursor.y * height - (top + view.y * 450)) < 2,
          "the cursor is where the pointer went")
    local under = AgentGetWorldPosFromCursorPos("hero")
    local hero = AgentGetWorldPos("hero")
    local centre = AgentGetSelectionCenter("hero", true)
    -- The camera looks down on the traveller, so the plane at the depth of his feet leans away from him: at
    -- the height of his chest it lies a third of a unit behind him.
    check(math.abs(under.x - centre.x) < 0.05 and under.z > hero.z and under.z < hero.z + 0.45,
          "the point under the cursor lies at the traveller")
    local point = CursorGetPointOnAgent("hero")
    check(point.z < hero.z and point.z > hero.z - 0.6, "the ray enters the traveller's box at its front")

    -- Setting the cursor to the crate rolls the traveller off and the crate on.
    CursorSetPos(AgentGetSelectionScreenPos("crate"))
    for frame = 1, 3 do Yield() end
    checkEqual(TextGet("label"), "You see a crate", "the label follows the cursor")
    checkEqual(table.concat(rolled, " "), "hero:0 hero:1 crate:0", "the mappers saw the rollovers")
    CursorSetAtScreenCenter()
    local centre = CursorGetPos()
    check(math.abs(centre.x - 0.5) < 0.01 and math.abs(centre.y - 0.5) < 0.01, "the centre of the view")
    ScreenShot(PickingLetterbox and "picking_letterbox.png" or "picking.png")
    Yield()
    Yield()
    done()
end)
