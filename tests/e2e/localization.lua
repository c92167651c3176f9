require "check"

-- The packs to open at the next start are kept in the preferences, in lower case.
local function openPacks()
    local open = PropertyGet(GetPreferences(), "Open Localizations")
    local names = {}
    for i = 1, ContainerGetNumElements(open) do names[i] = ContainerGetElement(open, i - 1) end
    table.sort(names)
    return table.concat(names, ",")
end

LocalizationClearAll()
checkEqual(openPacks(), "", "clearing leaves no pack")
LocalizationSetEnabled("Extra", true)
LocalizationSetEnabled("Bonus", 1)
checkEqual(openPacks(), "bonus,extra", "enabled packs are kept by their lower-case names")
checkEqual(LocalizationGetEnabled("Extra"), false, "a pack without a folder is not open")
LocalizationSetEnabled("EXTRA", false)
checkEqual(openPacks(), "bonus", "a disabled pack leaves the list")

checkEqual(LanguageGetCurLanguage(), "", "without a game database there is no language")
checkEqual(LanguageGetDatabase(), nil, "nor a database")
checkEqual(LanguageCreateDatabase("french"), true, "a new database makes the folder that it is written to")
checkEqual(LanguageCreateDatabase("french"), false, "and exists once it is written")
LanguageSetDatabase("french")
checkEqual(LanguageGetCurLanguage(), "french", "the new database becomes the game's")
checkEqual(PropertyGet(GetPreferences(), "Game Language Database"), "french.langdb", "and the preferences name it")
done()
