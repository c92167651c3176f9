require "check"

-- The traveller at the front corners and the sides of both rooms' floors stays whole in the picture: the
-- floors end where the camera would lose sight of him.

SampleTest = true
dofile("_boot.lua")
PropertySet(GameLogicGet(), "Opening Seen", true)
PropertySet(GameLogicGet(), "Garden Seen", true)
SampleOpenRoom()

-- His feet, his shoulders and the top of his head, on the picture.
local body = {
    { x = -0.3, y = 0 }, { x = 0.3, y = 0 }, { x = -0.4, y = 1.5 }, { x = 0.4, y = 1.5 }, { x = 0, y = 1.85 },
}
local function inPicture()
    local at = AgentGetWorldPos("hero")
    for _, point in ipairs(body) do
        local p = CameraGetScreenPosFromWorldPos("cam", { x = at.x + point.x, y = point.y, z = at.z })
        if p.x < 0 or p.x > 1 or p.y < 0 or p.y > 1 then return false, at end
    end
    return true, at
end

local function corners(room)
    for frame = 1, 300 do
        if SampleReady and SampleRoomName() == room then break end
        Yield()
    end
    frames(5)
    -- The floor nearest to each point, where a walk there ends: at the front corners, the front edge and the
    -- sides.
    for _, x in ipairs({ -5, -2.5, 2.5, 5 }) do
        for _, z in ipairs({ 0, 1.5 }) do
            AgentSetPos("hero", WalkBoxesPosOnWalkBoxes({ x = x, y = 0, z = z }, 0))
            local whole, at = inPicture()
            check(whole, string.format("in the %s at %.1f, %.1f the traveller is whole in the picture", room, at.x,
                at.z))
        end
    end
end

ThreadStart(function()
    corners("room")
    SceneOpen("garden.scene")
    corners("garden")
    done()
end)
