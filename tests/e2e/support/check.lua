-- What the end-to-end scripts share: checks that print their outcome, since `error` only reports.

function check(condition, name)
    if condition then
        print("ok " .. name)
    else
        print("not ok " .. name)
    end
end

function checkEqual(actual, expected, name)
    check(actual == expected, name .. " (" .. tostring(actual) .. ", wanted " .. tostring(expected) .. ")")
end

function near(a, b)
    return math.abs(a - b) < 0.001
end

-- Lets the engine run that many frames; for threads.
function frames(count)
    for i = 1, count do
        Yield()
    end
end

function done()
    print("e2e: done")
    EngineQuit()
end
