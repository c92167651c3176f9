// The launcher: HTML pages in a skinned window, shown before the game starts and once more when it ends. The
// pages listed in "files.txt" are copied out of the game's archives into a fresh folder that only this user
// may enter, shown, and removed again with everything in it.

#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/string.h"
#include "launcher/web_browser_window.h"

namespace kestrune {

// (file name, folder) of each extracted file, in extraction order.
using LauncherFileList = std::vector<std::pair<String, String>>;

namespace Launcher {

using BrowserFactory = std::function<std::unique_ptr<platform::BrowserWindow>()>;

// The browser program beside the engine, unless another factory is set; nothing restores the default.
void SetBrowserFactory(BrowserFactory factory);

// Keeps the launcher's id under "Launcher" of the maker's key, then shows the start pages.
bool MakeId();

// True when the game may go on: also when the game has no pages, or no window can be shown here.
bool Run(LauncherMode mode);

// The entries of a page list; lines end in CR LF, LF or CR.
[[nodiscard]] std::vector<String> ParseFileList(std::string_view text);

// False only when the list cannot be read. The temporary folder is an engine folder with its backslash.
bool ExtractFiles(LauncherFileList& list, std::string_view temporaryFolder, std::string_view listPath);
// Entries that are absolute or leave the launcher folder are skipped, with a console line.
void ExtractFile(LauncherFileList& list, std::string_view temporaryFolder, std::string_view entry);

}  // namespace Launcher
}  // namespace kestrune
