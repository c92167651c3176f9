require "check"

-- The packer adds the look-at module and the automatic acting preferences with their defaults.
checkEqual(PropertyGet("module_procedual_look_at.prop", "Target Agent Node"), "LookHere", "look-at module file")
checkEqual(PropertyGet("module_procedual_look_at.prop", "Use Private Node"), true, "look-at private node")
checkEqual(PropertyGet("prefs_auto_acting.prop", "Procedural Look At Base Priority"), 50, "acting preferences")
checkEqual(PropertyGet("module_style.prop", "Style Idles On"), false, "style module file")

local agent, other = AgentToActor("Hero", "Guide")
checkEqual(agent .. other, "HeroGuide", "agent names come back as they went in")
checkEqual(ActorToAgent("Nobody"), "", "no actor map names no agent")
StyleIdleUsePersistentBehavior()
checkEqual(StyleGuideSetMoodGroupIdle("missing", "calm", "", "idle.anm"), false, "a missing guide sets no idle")
done()
