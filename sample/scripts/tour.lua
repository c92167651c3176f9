-- The scripted tour of the sample: opens the first room, takes its screenshots a few frames apart and quits.
-- The first shows the camera looking at the hero from where it stands, the second the hero after he has
-- walked round the crate while the ball that he knocked off it bounced away, the third the camera orbiting him.

SampleTour = true
dofile("_boot.lua")
OpenFirstRoom()

local shots = {
    { name = "sample_room_1.png" },
    { name = "sample_room_2.png", walkTo = { x = -2.5, y = 0, z = 5.5 }, throw = true },
    { name = "sample_room_3.png", mode = "eOrbit" },
}

ThreadStart(function()
    for _, shot in ipairs(shots) do
        if shot.mode then
            CameraSetNavMode("cam", shot.mode)
            CameraSettle("cam")
        end
        if shot.throw and PhysicsMoveAgent then ThrowBall() end
        if shot.walkTo and PathAgentToAndWait then PathAgentToAndWait("hero", shot.walkTo) end
        for frame = 1, 10 do Yield() end
        ScreenShot(shot.name)
        Yield()
        Yield()
        print("sample: screenshot " .. shot.name)
    end
    EngineQuit()
end)
