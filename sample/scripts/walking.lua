-- Walking in the sample: a click on the floor walks the hero there, around the crate.

function WalkHeroToClick(event)
    local target = WalkBoxesGetClickPos()
    if target then PathAgentTo("hero", target) end
end

function EnableClickToWalk()
    if not (Create and InputMapperAddEvent and WalkBoxesGetClickPos) then return end
    Create("sample_walk.imap", false, true)
    InputMapperAddEvent("sample_walk.imap", 768, 0, "WalkHeroToClick")
    InputMapperActivate("sample_walk.imap")
end
