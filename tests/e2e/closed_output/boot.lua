-- The game of closed_output.sh: it starts a program, writes a line a frame for a while, by which time nobody
-- reads its output, then saves and quits.
Execute("child.sh", "child_signals")
ThreadStart(function()
    for i = 1, 30 do
        print("line " .. i)
        Yield()
    end
    SaveGame("Late")
    EngineQuit()
end)
