require "check"

checkEqual(16777217 == 16777216, true, "number literals are floats")
checkEqual(0.1 == 0.10000000149011612, true, "0.1 is the float nearest to it")
checkEqual(tostring(0.1), "0.10000000149012", "a float prints with its rounding")

local sum = 0
for k, v in {5, 6} do sum = sum + v end
checkEqual(sum, 11, "a generic for walks a plain table")
local keys = 0
for k, v in pairs({a = 1, b = 2}) do keys = keys + 1 end
checkEqual(keys, 2, "a generic for over pairs still works")

checkEqual([[a[[b]]c]], "a[[b]]c", "long brackets nest")
--[[ a comment [[ with a nested one ]] ends here ]]
checkEqual(table.getn({n = 5}), 5, "getn obeys n")
checkEqual(table.getn({1, 2, nil, 4}), 2, "getn counts to the first nil")
local t = {}
table.setn(t, 3)
checkEqual(table.getn(t), 3, "a set size is kept")
table.insert(t, "x")
checkEqual(t[4], "x", "insert appends after the set size")
checkEqual(table.concat({"a", "b", "c"}, "-"), "a-b-c", "concat")
local sorted = {3, 1, 2, n = 2}
table.sort(sorted)
checkEqual(sorted[1] .. sorted[2] .. sorted[3], "132", "sort sorts only the counted elements")
checkEqual(select("#", unpack({1, 2, 3})), 3, "unpack is a global")
checkEqual(select("#", assert(1, 2, 3)), 1, "assert answers its first argument")
checkEqual(string.gsub("abc", "b", function() return nil end), "ac", "gsub inserts nothing for nil")
checkEqual(_VERSION, "Lua 5.0", "the version")
check(type(loadlib) == "function", "loadlib is a global")
check(collectgarbage(0) == nil, "collectgarbage takes a limit")
local used, threshold = gcinfo()
check(used > 0 and threshold > used, "gcinfo answers use and threshold")
math.randomseed(7)
local first = math.random(1, 10)
math.randomseed(7)
checkEqual(math.random(1, 10), first, "math.random follows the engine's seed")
-- A seed keeps the low 32 bits of its whole number, so that the clock's seconds, beyond an int from 2038 on,
-- still seed apart.
local function draws(seed)
    math.randomseed(seed)
    return math.random(1, 1000000) .. " " .. math.random(1, 1000000)
end
checkEqual(draws(2 ^ 32 + 7), draws(7), "a seed beyond an int keeps its low 32 bits")
checkEqual(draws(2 ^ 32 - 1), draws(-1), "and so does one just below")
check(draws(2 ^ 31) ~= draws(2 ^ 31 + 1), "seconds of the clock past an int seed apart")
-- Numbers beyond an int read as the lowest int, and the widest ranges stay defined.
checkEqual(table.getn({n = 1e20}), -2147483648, "a size beyond an int")
checkEqual(math.random(-1e20, 1e20), -2147483648, "an interval beyond an int")
local wide = math.random(-2147483648, 2147483520)
check(wide >= -2147483648 and wide <= 2147483520, "the widest interval")
checkEqual(pcall(unpack, {}, -2147483648, 2147483520), false, "unpack refuses more results than an int counts")

checkEqual(loadstring("\27Lua"), nil, "precompiled chunks are refused")
local ok, message = pcall(function() while true do end end)
check(not ok and string.find(message, "LUA infinite loop detected!$") ~= nil, "the instruction guard")

loadCount = 0
require "counted"
require "counted"
checkEqual(loadCount, 1, "require runs a file once")
checkEqual(_LOADED["counted"], true, "require records it")

error("an error only reports")
check(true, "the script goes on after error")
done()
