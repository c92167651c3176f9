require "check"

-- A script builds a chore, saves it, unloads it and plays it with the real frame.

local function frames(count)
    for i = 1, count do
        Yield()
    end
end

Create("actor.prop", false, true)
PropertyCreate("actor.prop", "Mood", "float", 0)
checkEqual(SceneCreate("stage.scene"), true, "a scene to play in")
SceneOpen("stage")

function stage()
    ThreadStart(play)
end

function play()
    local a = AgentCreate("A", "actor.prop")
    local b = AgentCreate("B", "actor.prop")
    checkEqual(Create("wave.chore"), true, "a new chore file")
    checkEqual(ChoreAddAgent("wave", "A"), true, "an agent")
    checkEqual(ChoreAddPropertyKey("wave", "A", "Mood", "float", 0, "0", 1), true, "a knot key at 0")
    checkEqual(ChoreAddPropertyKey("wave", "A", "Mood", "float", 2, "10", 1), true, "a knot key at 2")
    checkEqual(ChoreSetLength("wave", 2), true, "the length")
    checkEqual(ChoreAddPropertyValueAnim("wave", "A", "NavCam - Mode", "NavCam::EnumMode"), true,
        "an enumeration of a higher layer is keyframed")
    checkEqual(Save("wave.chore"), true, "saved")
    Unload("wave.chore")

    local controller = ChorePlay("wave")
    check(controller ~= nil, "the saved chore plays")
    checkEqual(ControllerGetLength(controller), 2, "for the chore's length")
    ControllerKill(controller)

    -- Played on B instead, and waited for.
    ChorePlayAndWait("wave", 100, "A", "B")
    checkEqual(AgentGetProperty(b, "Mood"), 10, "the remapped agent ends at the last key")
    checkEqual(AgentGetProperty(a, "Mood"), 0, "the chore agent's own world agent is left alone")
    frames(2)
    checkEqual(ControllerFind("wave.chore"), nil, "no controller is left")
    done()
end
