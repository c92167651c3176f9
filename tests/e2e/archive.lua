-- pack: --archive
require "check"

-- Every script of this game, this one too, comes from one packed archive.
loadCount = 0
require "counted"
require "counted"
checkEqual(loadCount, 1, "require of a script in an archive runs it once")
checkEqual(_LOADED["counted"], true, "require records it")
check(GetTextFileContents("counted.lenc") ~= "", "a file of the archive can be read whole")
done()
