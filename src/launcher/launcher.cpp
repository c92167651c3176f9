#include "launcher/launcher.h"

#include "core/console.h"
#include "engine/platform_data.h"
#include "files/file_system.h"
#include "launcher/web_browser_dialog.h"
#include "platform/diagnostics.h"
#include "platform/disk.h"
#include "platform/host_file.h"
#include "platform/path.h"
#include "platform/unique_id.h"
#include "script/script_manager.h"

namespace kestrune::Launcher {
namespace {

BrowserFactory& GetFactory() {
    static BrowserFactory factory = [] {
        return platform::StartBrowserProgram(platform::GetBrowserProgramPath());
    };
    return factory;
}

// An entry stays inside the launcher folder: no drive, no root, no empty component and none that leaves the
// folder. The entry is in lower case.
bool IsInsideFolder(std::string_view entry) {
    const bool hasEmptyComponent = entry.empty() || entry.front() == '\\' || entry.back() == '\\' ||
                                   entry.find("\\\\") != std::string_view::npos;
    return !hasEmptyComponent && entry.find(':') == std::string_view::npos && !platform::LeavesFolder(entry);
}

bool ShowPages(LauncherMode mode, const String& temporaryFolder,
               const platform::EndingSignalWatch& endingSignals) {
    const std::unique_ptr<platform::BrowserWindow> browser = GetFactory()();
    if (!browser) {
        Log("The launcher's browser cannot run here; the game goes on without its pages.\n");
        return true;
    }
    WebBrowserDialogRgn dialog(mode, temporaryFolder + "launcher\\", *browser, endingSignals);
    if (!dialog.Create()) return true;
    return dialog.Run() != 0;
}

}  // namespace

void SetBrowserFactory(BrowserFactory factory) {
    GetFactory() = std::move(factory);
}

bool MakeId() {
    String id;
    if (!PlatformGlobalData::GetString("Launcher", "id", id))
        PlatformGlobalData::SetString("Launcher", "id", platform::NewUniqueIdText());
    return Run(eLauncherStart);
}

bool Run(LauncherMode mode) {
    FileSysBase* files = FileSysBase::Get();
    if (!files) return true;
    // An ending signal while the folder is there acts once it has gone.
    const platform::EndingSignalWatch endingSignals;
    const String temporaryFolder = String(platform::GetTemporaryFolder())
                                       .append(String(platform::NewUniqueIdText()).ToLower())
                                       .append("\\");
    if (!platform::MakePrivateFolder(temporaryFolder)) {
        Log("The launcher cannot make its folder {}.\n", temporaryFolder);
        return true;
    }
    LauncherFileList list{{"files.txt", temporaryFolder + "launcher"}};
    const String listPath = temporaryFolder + "launcher\\files.txt";
    bool result = true;
    const bool hasPages =
        files->ExtractFile("files.txt", listPath) && ExtractFiles(list, temporaryFolder, listPath);
    if (hasPages) result = !endingSignals.HasArrived() && ShowPages(mode, temporaryFolder, endingSignals);
    platform::RemoveFolderTree(temporaryFolder);
    if (hasPages) {
        // Scripts can see the current folder.
        platform::SetWorkingFolder(files->GetDirectoryName(DirectoryIndex::eGameData));
        // The pages restarted the script system; at the end nothing else would close it again.
        if (mode == eLauncherFinish) ScriptManager::Shutdown();
    }
    return result;
}

std::vector<String> ParseFileList(std::string_view text) {
    std::vector<String> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (end > start) entries.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

bool ExtractFiles(LauncherFileList& list, std::string_view temporaryFolder, std::string_view listPath) {
    platform::HostFile file;
    if (!file.Open(listPath, platform::HostFile::Mode::eRead)) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(file.GetSize(), 0)));
    if (file.Read(0, bytes) != static_cast<std::int64_t>(bytes.size())) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const String& entry : ParseFileList(text)) ExtractFile(list, temporaryFolder, entry);
    return true;
}

void ExtractFile(LauncherFileList& list, std::string_view temporaryFolder, std::string_view entry) {
    // Entries and the pages' references to them are in any case.
    String name = String(entry).ReplaceForwardSlashes().ToLower();
    if (!IsInsideFolder(name)) {
        Log("The launcher skips the entry \"{}\" of files.txt, which leaves its folder.\n", entry);
        return;
    }
    const String destination = String(temporaryFolder).append("launcher\\").append(name);
    const std::size_t slash = destination.rfind('\\');
    const String fileName = destination.substr(slash + 1);
    list.emplace_back(fileName, destination.substr(0, slash));
    if (FileSysBase* files = FileSysBase::Get()) files->ExtractFile(fileName, destination);
}

}  // namespace kestrune::Launcher
