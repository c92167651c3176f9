-- Walking in the sample: a click on the floor walks the hero there, around the crate; a click on a thing is
-- for the thing. The ball on the crate can be thrown.

function WalkHeroToClick(event)
    if event.agent then return end
    local target = WalkBoxesGetClickPos()
    if target then PathAgentTo("hero", target) end
end

function EnableClickToWalk()
    if not (Create and InputMapperAddEvent and WalkBoxesGetClickPos) then return end
    Create("sample_walk.imap", false, true)
    InputMapperAddEvent("sample_walk.imap", 768, 0, "WalkHeroToClick")
    InputMapperActivate("sample_walk.imap")
end

-- Off the crate, bouncing for two and a half seconds.
function ThrowBall()
    PhysicsMoveAgent("ball", { x = -0.9, y = 2.5, z = 0.3 }, { x = 0, y = -9.8, z = 0 }, true, "time", 2.5, true, 0.6)
end

-- The mat by the far wall is a trigger for the hero alone.
function HeroSteppedOnMat(mat)
    print("sample: the hero stepped on the " .. AgentGetName(mat))
end
