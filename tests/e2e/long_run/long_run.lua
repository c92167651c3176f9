require "check"

-- Many rounds of the sample's room in one process: each opens the room, plays it (the traveller walks, a chore
-- drives him, a sound plays), saves and loads the game, and every few rounds the engine restarts. long_run.sh
-- measures the process from outside while it runs; this script says where it is with a line "round N" as each
-- round begins. LongRunRounds and LongRunRestarts come from long_run_counts.lua, which the shell script writes.
-- The counts live in the preferences, which survive both a load and a restart.

dofile("long_run_counts.lua")

local preferences = GetPreferences()
preferences["Windowed"] = true

local function remember(key, value)
    PropertyCreate(preferences, key, "int", value)
end
local round = (preferences["Long Run Round"] or 0) + 1
local restarts = preferences["Long Run Restarts"] or 0
local roundsPerRestart = math.max(1, math.floor(LongRunRounds / math.max(1, LongRunRestarts)))

local function play()
    frames(2)
    local hero = AgentFind("hero")
    check(hero ~= nil, "round " .. round .. ": the room has its traveller")
    local walk = PlayAnimationLooping(hero, "hero_walk.anm")
    local sound = SoundPlay("click.wav")
    check(walk ~= nil and sound ~= nil, "round " .. round .. ": the walk and the sound play")

    -- A chore made afresh each round, so that its resources come and go with the rounds.
    local chore = "lift" .. round .. ".chore"
    Create(chore, false, true)
    ChoreAddAgent(chore, "hero")
    ChoreAddPropertyKey(chore, "hero", "Mood", "float", 0, "0", 1)
    ChoreAddPropertyKey(chore, "hero", "Mood", "float", 0.1, "1", 1)
    ChoreSetLength(chore, 0.1)
    ChorePlayAndWait(chore)
    frames(4)
    ControllerKill(walk)
    Unload(chore)

    remember("Long Run Round", round)
    checkEqual(SaveGame("Round"), "Round.save", "round " .. round .. ": saved")
    LoadGame("Round")
    frames(3)
    check(false, "round " .. round .. ": the load replaced the script that asked for it")
end

if round > 1 and (round - 1) % roundsPerRestart == 0 and restarts < LongRunRestarts
    and preferences["Long Run Restarted At"] ~= round then
    -- The restart comes between two rounds, and the next one begins in the fresh engine.
    remember("Long Run Restarts", restarts + 1)
    remember("Long Run Restarted At", round)
    ResetSystemHardware()
elseif round > LongRunRounds then
    checkEqual(restarts, LongRunRestarts, "the engine restarted as often as asked")
    checkEqual(GetResetCode(), 2, "the last rounds ran in a restarted engine")
    done()
else
    print("round " .. round)
    function room()
        ThreadStart(play)
    end
    SceneOpen("room.scene")
end
