require "check"

-- A guard walks through a gate, one step a frame, and the gate's trigger notices it coming and going. The
-- module files are the ones that the packer writes: the trigger module's names the selectable module.
checkEqual(SceneCreate("yard.scene"), true, "the scene file is written")
SceneOpen("yard")

calls = {}
function GuardEnteredGate(...)
    calls[#calls + 1] = "entered " .. select("#", ...)
end
function GuardExitedGate(...)
    calls[#calls + 1] = "exited " .. select("#", ...)
end

function yard()
    ThreadStart(walk)
end

local function stepThrough(agent)
    for x = -3, 3, 0.5 do
        AgentSetPos(agent, {x = x, y = 0, z = 0})
        frames(1)
    end
end

function walk()
    local gate = AgentCreate("Gate", "module_trigger.prop")
    local guard = AgentCreate("Guard", "module_selectable.prop", {x = -3, y = 0, z = 0})
    frames(2)
    stepThrough(guard)
    checkEqual(table.concat(calls, ", "), "entered 0, exited 0", "the guard enters and leaves once each")

    -- Named callbacks get the walker and the trigger.
    calls = {}
    AgentSetProperty(gate, "Trigger Entered Callback", "Arrived")
    function Arrived(walker, trigger)
        calls[#calls + 1] = AgentGetName(walker) .. " at " .. AgentGetName(trigger)
        AgentDestroy(trigger)
    end
    frames(1)
    stepThrough(guard)
    checkEqual(table.concat(calls, ", "), "Guard at Gate", "a named callback gets both agents")
    checkEqual(AgentExists("Gate"), false, "and may destroy the trigger")
    done()
end
