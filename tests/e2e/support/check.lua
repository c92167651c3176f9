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

function done()
    print("e2e: done")
    EngineQuit()
end
