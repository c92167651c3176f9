require "check"

-- Two mappings of one code both fire, in index order, on the frame after the event is queued.
calls = {}
function OnFirst(event) table.insert(calls, "first " .. event.code .. " " .. event.type .. " " .. event.controller .. " [" .. event.agentName .. "]") end
function OnSecond(event) table.insert(calls, "second") end
function OnRemoved(event) table.insert(calls, "removed") end
function OnClearing(event) InputMapperClear("clearing.imap") table.insert(calls, "clearing") end

check(Create("keys.imap", false, true), "an input mapper is made in memory")
InputMapperAddEvent("keys.imap", 65, 0, "OnFirst")
InputMapperAddEvent("keys.imap", 65, 0, "OnSecond")
InputMapperActivate("keys.imap")
check(InputMapperIsActive("keys.imap"), "the mapper is active at once")
checkEqual(table.getn(InputMapperGetActiveMapperNames()), 0, "but listed only from the next frame")

-- A function that clears a later mapper keeps that mapper's mapping from firing.
Create("clearing.imap", false, true)
InputMapperAddEvent("clearing.imap", 66, 0, "OnClearing")
InputMapperAddEvent("clearing.imap", 66, 0, "OnRemoved")
InputMapperActivate("clearing.imap")

checkEqual(InputGetInputCodeName(47), "Delp", "code 47 keeps its name")
checkEqual(InputGetInputCodeName(300), " - UNKNOWN - ", "a code without a name")
checkEqual(InputGetInputCodeName(768), "Mouse Left Button (Xbox A, Wii A)", "a code that the pad produces")

ThreadStart(function()
    -- A thread started while the script loads takes its next step in the same frame.
    Yield()
    Yield()
    local names = InputMapperGetActiveMapperNames()
    checkEqual(names[1], "keys.imap", "the mapper is listed after a frame")
    InputMapperQueueEvent(65, 0)
    InputMapperQueueEvent(66, 0)
    InputMapperQueueEvent(0, 0)
    Yield()
    Yield()
    checkEqual(table.concat(calls, ","), "first 65 0 -1 [],second,clearing", "both mappings ran, the cleared one not")
    InputMapperDeactivateAll()
    checkEqual(InputMapperIsActive("keys.imap"), false, "deactivated")
    done()
end)
