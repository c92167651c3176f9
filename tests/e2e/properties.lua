require "check"

Create("parent.prop", false, true)
Create("child.prop", false, true)
PropertyCreate("parent.prop", "n", "int", 1)
PropertyAddGlobal("child.prop", "parent.prop")
PropertyAddGlobal("parent.prop", "child.prop")
checkEqual(PropertyHasGlobal("parent.prop", "child.prop"), false, "a descendant is refused as a parent")

PropertySet("child.prop", "n", 2.9)
checkEqual(PropertyGet("child.prop", "n"), 2, "an inherited int key becomes local and truncated")
checkEqual(PropertyGet("parent.prop", "n"), 1, "the parent keeps its value")
checkEqual(PropertyNumKeys("child.prop", true), 2, "keys of the set and its parent count apart")
checkEqual(table.getn(PropertyKeys("child.prop")), 1, "the key is listed once")
checkEqual(PropertyMakeLocal("child.prop", "nowhere"), false, "a key that no set holds is not made local")
PropertySet("child.prop", "n", true)
checkEqual(PropertyGet("child.prop", "n"), 2, "a Boolean leaves an int key alone")
PropertySet("child.prop", "n", "12")
checkEqual(PropertyGet("child.prop", "n"), 12, "a text that reads as a number sets it")
PropertyCreate("child.prop", "x", "nosuchtype")

seen = {}
PropertyAddKeyCallback("child.prop", "n", function(key, value) table.insert(seen, value) end)
PropertySet("child.prop", "n", 5)
ThreadStart(function()
    -- A thread started while the script loads takes its next step in the same frame.
    Yield()
    Yield()
    checkEqual(table.concat(seen, ","), "5", "the key callback ran once with the new value")
    PropertyRemove("child.prop", "n")
    checkEqual(PropertyGet("child.prop", "n"), 1, "after the removal the parent's value shows")

    -- A run-once rule stored in memory runs against the game logic.
    Create("logic.prop", false, true)
    PropertyCreate("logic.prop", "door", "bool", false)
    GameLogicSet("logic.prop")
    checkEqual(PropertyGet(GameLogicGet(), "door"), false, "the game logic inherits the default")
    GameLogicClear()
    checkEqual(PropertyGet(GameLogicGet(), "door"), nil, "cleared game logic has no parent")

    checkEqual(DictionaryMatch("CAT"), false, "no words before a load")
    checkEqual(MathPointLineDistance({x = 3, y = 4, z = 0}, {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}), 5,
        "a line of equal points measures to that point")
    checkEqual(FileSetExtention("archive.tar.gz", "zip"), "archive.tar.zip", "the last extension is replaced")
    checkEqual(StringPath("a/b/c.txt"), "a/b/", "the path of a name")
    checkEqual(SymbolStringCompare("Hello", "HELLO"), true, "symbols ignore case")
    checkEqual(GetConnectionStatus(), "Unknown", "no console connection")
    checkEqual(PlatformGlobalData_Set("Progress", "Chapter", 3), true, "a number is stored as text")
    checkEqual(PlatformGlobalData_Get("Progress", "Chapter"), "3", "and read back as text")
    checkEqual(PlatformGlobalData_Set("Progress", "Table", {}), false, "a table is not stored")
    done()
end)
