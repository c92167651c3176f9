-- The sample game under random calls of the script functions: each call in a thread of its own, with
-- arguments drawn from numbers, strings, tables, the game's file names and what the game's scenes hold and
-- earlier calls answered. The engine must come through all of them; the driver passes when it ends by itself.
-- SampleCallsSeed and SampleCallsCount come from sample_calls_counts.lua, which the shell script writes.

dofile("sample_calls_counts.lua")
dofile("_boot.lua")

-- These end the game, start it again from another script or a save, freeze it, or hand a file to the desktop.
local left = { EngineQuit = true, ResetSystemHardware = true, NewGame = true, LoadGame = true, SampleLoad = true,
               LoadScript = true, SetTimeScale = true, ThreadSleepAll = true, Execute = true }
local names = {}
for name, value in pairs(_G) do
    if type(name) == "string" and type(value) == "function" and name:match("^[A-Z]") and not left[name] then
        names[#names + 1] = name
    end
end
table.sort(names)

local files = { "hero.prop", "crate.prop", "label.prop", "hero.d3dmesh", "hero.skl", "hero_walk.anm",
                "cutscene.chore", "ending.chore", "room.scene", "garden.scene", "room.wbox", "bricks.d3dtx",
                "sample.font", "click.wav", "ambience.wav" }
local found = {}
local function argument()
    local kind = math.random(14)
    if kind == 1 then return nil end
    if kind == 2 then return math.random(-3, 10) end
    if kind == 3 then return math.random() * 4 - 2 end
    if kind == 4 then return files[math.random(#files)] end
    if kind == 5 then return { x = math.random() * 4 - 2, y = math.random(), z = math.random() * 4 - 2 } end
    if kind == 6 then return math.random(2) == 1 end
    if kind == 7 then return {} end
    if kind == 8 then return 0 / 0 end
    if #found == 0 then return "label" end
    return found[math.random(#found)]
end
local function keep(value)
    if value ~= nil and #found < 400 then found[#found + 1] = value end
end
local function look()
    for _, scene in ipairs(SceneGetActiveSceneNames() or {}) do
        keep(scene)
        for _, agent in pairs(SceneGetAgents(scene) or {}) do keep(agent) end
    end
    while #found > 300 do table.remove(found, math.random(#found)) end
end

math.randomseed(SampleCallsSeed)
ThreadStart(function()
    for frame = 1, 40 do Yield() end
    for call = 1, SampleCallsCount do
        if call % 50 == 1 then pcall(look) end
        local name = names[math.random(#names)]
        local arguments, n = {}, math.random(0, 5)
        for i = 1, n do arguments[i] = argument() end
        print("call " .. call .. " " .. name)
        ThreadStart(function()
            local answers = { pcall(_G[name], unpack(arguments, 1, n)) }
            for i = 2, #answers do keep(answers[i]) end
        end)
        if call % 20 == 0 then Yield() end
    end
    for frame = 1, 10 do Yield() end
    print("e2e: done")
    EngineQuit()
end)
