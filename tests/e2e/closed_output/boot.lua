-- The game of closed_output.sh: it writes a line a frame for a while, by which time nobody reads its output,
-- then saves and quits.
ThreadStart(function()
    for i = 1, 30 do
        print("line " .. i)
        Yield()
    end
    SaveGame("Late")
    EngineQuit()
end)
