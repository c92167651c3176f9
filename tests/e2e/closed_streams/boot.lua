-- The game of closed_streams.sh: it writes a file of its own with a log line in the middle of the writing, then
-- saves and quits.
ThreadStart(function()
    Yield()
    local journal = io.open("journal.txt", "w")
    print("a line of the log")
    journal:write("the game's own words\n")
    journal:close()
    SaveGame("Closed")
    EngineQuit()
end)
