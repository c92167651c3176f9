// The engine's paths have backslashes and no case, and the host's root is their drive "z:". This is the one
// place that turns them into host paths. Unless a name says "host", the platform layer takes engine paths.

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::platform {

// Takes either separator. Each component is found without regard to case: the exact spelling first, then the
// lowest in byte order; one that does not exist keeps its spelling, with the escapes of ToEngineFolder
// undone. A relative path starts at the working folder. Empty for what cannot exist here, such as another
// drive.
[[nodiscard]] std::string ToHostPath(std::string_view path);

// An absolute host folder as an engine path, with a trailing backslash. Characters that the engine would
// misread, such as the dot of ".local", are escaped; ToHostPath undoes that.
[[nodiscard]] std::string ToEngineFolder(std::string_view hostFolder);

// An absolute host path of a file the same way, but with the name in its own case, so that ToHostPath gives
// the path back also while the file does not exist.
[[nodiscard]] std::string ToEnginePath(std::string_view hostPath);

struct FolderEntry {
    std::string mName;
    bool mbFolder;
};

// Sorted by name without regard to case, and without "." and "..".
[[nodiscard]] std::vector<FolderEntry> ListFolder(std::string_view folder);

// A file or a folder. The cost does not depend on how many files lie beside it.
[[nodiscard]] bool PathExists(std::string_view path);

// Forgets the ways to the host folder and to everything in it, and their spellings, as the folder goes: a
// process that makes folders of new names, such as a temporary folder for each start, would otherwise keep
// them all.
void ForgetHostFolderTree(std::string_view hostFolder);

// Whether a name, taken from a folder, can reach outside it: a component of it, between either separator, is
// "." or "..", also one whose dots are written as the escapes that ToHostPath undoes.
[[nodiscard]] bool LeavesFolder(std::string_view name);

}  // namespace kestrune::platform
