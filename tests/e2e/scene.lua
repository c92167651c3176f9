require "check"

local function checkVector(v, x, y, z, name)
    check(v ~= nil and near(v.x, x) and near(v.y, y) and near(v.z, z),
        name .. " (" .. (v and (v.x .. ", " .. v.y .. ", " .. v.z) or "nil") .. ")")
end

Create("hero.prop", false, true)
PropertyCreate("hero.prop", "Mood", "float", 0)
checkEqual(SceneCreate("room.scene"), true, "a new scene file is written")
checkEqual(SceneCreate("forest.scene"), true, "a second scene file is written")
SceneOpen("room")
SceneOpen("forest")
checkEqual(SceneIsActive("forest.scene"), false, "an opened scene waits for the next frame")

roomStarted, forestStarted = 0, 0
function room()
    roomStarted = roomStarted + 1
end

function forest()
    forestStarted = forestStarted + 1
    ThreadStart(play)
end

function play()
    checkEqual(SceneIsActive("forest.scene"), true, "the last scene opened is active")
    checkEqual(forestStarted, 1, "its start function ran once")
    checkEqual(roomStarted, 0, "the scene opened before it never started")
    local names = SceneGetActiveSceneNames()
    checkEqual(table.getn(names), 1, "one active scene")
    checkEqual(names[1], "forest.scene", "named by its own name")

    -- Creation, lookup and the agent's frame.
    local hero = AgentCreate("Hero", "hero.prop", {x = 1, y = 2, z = 3}, {x = 0, y = 90, z = 0})
    check(hero ~= nil, "an agent is created in the bottom scene")
    checkEqual(AgentFind("HERO"), hero, "found by its name in any letter case")
    checkVector(AgentGetForwardVec(hero), 1, 0, 0, "turned about y its forward vector is +x")
    checkVector(AgentGetRightVec(hero), 0, 0, 1, "and its right vector +z")
    checkVector(AgentLocalToWorld(hero, {x = 0, y = 0, z = 2}), 3, 2, 3, "a local point in the world")
    check(hero.mProps ~= nil, "the agent's table carries its properties")
    checkEqual(SceneGetAgents(AgentGetScene(hero))[2], hero, "its scene lists it after the scene agent")

    -- Attachment keeps or drops the world placement.
    local a = AgentCreate("A", "hero.prop", {x = 1, y = 2, z = 3})
    local b = AgentCreate("B", "hero.prop", {x = 10, y = 0, z = 0})
    AgentAttach(a, b)
    checkVector(AgentGetPos(a), -9, 2, 3, "attached in place the local position changes")
    checkVector(AgentGetWorldPos(a), 1, 2, 3, "and the world position stays")
    AgentAttach(b, a)
    checkEqual(AgentGetParent(b), nil, "attaching the parent to its child changes nothing")
    checkEqual(AgentGetChild(b), a, "the child is listed")
    checkEqual(AgentIsAncestor(a, b), true, "the parent is an ancestor")
    AgentDetach(a)
    AgentAttach(a, b, false)
    checkVector(AgentGetWorldPos(a), 11, 2, 3, "attached as it stands it moves with the parent")
    AgentSetName(b, "Bee")
    checkEqual(AgentGetName(b), "Bee", "a renamed agent")
    checkEqual(AgentExists("B"), false, "loses its old name")

    -- Cameras.
    local camA = AgentCreate("CamA", "module_camera.prop")
    local camB = AgentCreate("CamB", "module_camera.prop")
    CameraPush(camA)
    CameraPush(camB)
    CameraPush(camA)
    CameraPop(camA)
    checkEqual(SceneGetCamera("forest"), camB, "popping the top camera leaves the one below")
    checkEqual(CameraGetFOV(a), 0, "an agent without a camera has no field of view")

    -- Destruction from a callback-safe queue.
    local destroyed = 0
    AgentAddOnDestroyCallback(b, function() destroyed = destroyed + 1 end)
    AgentDestroy(b)
    AgentDestroy(b)
    frames(2)
    checkEqual(destroyed, 1, "the destroy callback ran once")
    checkEqual(AgentIsValid(b), nil, "the destroyed agent's table names no agent")
    checkVector(AgentGetWorldPos(a), 11, 2, 3, "its child stays where it was")

    -- Animation files and keys.
    checkEqual(AnimationCreate("walk"), true, "a new animation file")
    checkEqual(AnimationCreate("walk"), false, "is never overwritten")
    Create("slide.anm", false, true)
    AnimationAddPositionKey("slide.anm", "absoluteNode", 0, {x = 4, y = 0, z = 0})
    AnimationAddPositionKey("slide.anm", "absoluteNode", 1, {x = 4, y = 0, z = 0})
    checkEqual(AnimationAddPositionAndQuaternionKey("slide.anm", "absoluteNode", 0.5, {x = 4, y = 0, z = 0},
        {x = 0, y = 0, z = 0, w = 1}), true, "both keys added")
    checkEqual(AnimationAddPropertyKey("slide.anm", "Mood", "float", 0, "0.5"), true, "a property key")
    AnimationAddPropertyKey("slide.anm", "Mood", "float", 1, "0.5")
    checkEqual(AnimationAddPropertyKey("slide.anm", "NavCam - Mode", "NavCam::EnumMode", 0, "eOrbit"), true,
        "a key of an enumeration")
    AnimationFinalize("slide.anm")
    checkEqual(AnimationGetLength("slide.anm"), 1, "the length spans the keys")
    local controller = PlayAnimationLooping(hero, "slide.anm")
    check(controller ~= nil, "a looping animation plays")
    frames(3)
    checkVector(AgentGetPos(hero), 4, 0, 0, "the animation moves the agent")
    checkEqual(AgentGetProperty(hero, "Mood"), 0.5, "and drives its property")
    ControllerKill(controller)
    frames(1)
    checkEqual(AgentGetProperty(hero, "Mood"), 0.5, "a property keeps its last value")

    SceneRemove("forest")
    frames(1)
    checkEqual(SceneIsActive("forest.scene"), false, "the scene is removed")
    checkEqual(AgentIsValid(hero), nil, "with its agents")
    done()
end
