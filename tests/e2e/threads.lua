require "check"

-- Frames follow a fixed step here, so sleeps count whole frames.
local steps = 0
local looping = ThreadStart(function()
    while true do
        steps = steps + 1
        Yield()
    end
end)

local woke = nil
local sleeper = ThreadStart(function()
    Sleep(0.5)
    woke = GetFrameNumber()
end)
local startFrame = GetFrameNumber()

local slept = ThreadStart(function()
    ThreadSleep(GetCurrentThread())
    ThreadSleep(GetCurrentThread())
    Yield()
    sleptRan = true
end)

ThreadStart(function()
    checkEqual(ThreadIsRunning(looping), true, "a thread that yields is running")
    check(ThreadIsSleeping(sleeper), "a sleeping thread sleeps")
    ThreadWake(slept)
    checkEqual(sleptRan, nil, "a thread slept twice needs two wakes")
    ThreadWake(slept)
    Yield()
    Yield()
    checkEqual(sleptRan, true, "and runs after the second")
    while not woke do Yield() end
    check(woke > startFrame, "a sleep ends in a later frame")
    check(steps > 3, "the yielding thread ran every frame")
    checkEqual(DoString("1 + 2"), "3", "DoString answers a command's result")
    checkEqual(DoString(")"), "FAILED", "DoString of what does not compile answers FAILED")
    local function Fails() local nothing = nil return nothing.field end
    checkEqual(select("#", ThreadStart(Fails)), 1, "a thread whose first step fails answers one result")
    checkEqual(ThreadStart(Fails), nil, "and it is nil")
    checkEqual(type(ThreadStart(function() end)), "table", "a thread that ends at once answers its table")
    Yield()
    AgentLikeNothing = ValidateK3Object({})
    checkEqual(AgentLikeNothing, false, "a table without a script object is none")
    ThreadKill(looping)
    Yield()
    Yield()
    check(not ThreadIsRunning(looping), "a killed thread ends")
    done()
end)
Yield()
print("a boot script that yields outside a thread goes on")
