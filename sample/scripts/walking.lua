-- Walking in the sample: a click on the floor walks the traveller there, around what stands in the way; a
-- click on a thing walks him to where he can reach it, and then it does what it is for. The ball on the crate
-- can be thrown.

-- Each walk that a click starts has its number; an action waits for its own walk, and a later click cancels it.
local walks = 0

-- Before a room has opened there is no floor to walk on, at the start and after a load.
function WalkHeroToClick(event)
    if event.agent or SampleBusy or not SampleReady then return end
    local target = WalkBoxesGetClickPos()
    if target then
        walks = walks + 1
        print(string.format("sample: the traveller walks to %.1f, %.1f", target.x, target.z))
        PathAgentTo("hero", target)
    end
end

function EnableClickToWalk()
    Create("sample_walk.imap", false, true)
    InputMapperAddEvent("sample_walk.imap", 768, 0, "WalkHeroToClick")
    InputMapperActivate("sample_walk.imap")
end

-- Walks the traveller to the spot, when there is one, facing the thing, and then calls the action, unless
-- another click has sent him elsewhere on the way.
function WalkHeroThenDo(spot, thing, action)
    walks = walks + 1
    local mine = walks
    ThreadStart(function()
        if spot then
            PathAgentToAndWait("hero", spot)
            if walks ~= mine then return end
            PathAgentFaceAgent("hero", thing)
        end
        action()
    end)
end

-- Up and towards the open floor beside the crate, bouncing for two and a half seconds, so that it never leaves
-- the room nor lands in the crate.
function ThrowBall()
    local from = AgentGetWorldPos("ball")
    local dx, dz = 1 - from.x, 3 - from.z
    local length = math.sqrt(dx * dx + dz * dz)
    if length < 0.3 then dx, dz, length = 1, 0, 1 end
    local speed = 0.9 / length
    PhysicsMoveAgent("ball", { x = dx * speed, y = 2.5, z = dz * speed }, { x = 0, y = -9.8, z = 0 }, true, "time",
        2.5, true, 0.6)
end
