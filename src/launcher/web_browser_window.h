// The native side of the launcher pages' protocol. A page navigates to an address whose query is name=value
// with a registered name; the navigation is cancelled and the command queued, to run once, in order. Commands
// are obeyed only from the launcher's own pages: a remote page, or a remote frame in a local page, can issue
// none. Answers go to the page as calls of its functions, every value a quoted script string.

#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/string.h"
#include "platform/browser_window.h"

namespace kestrune {

enum LauncherMode { eLauncherStart = 2, eLauncherFinish = 3 };

struct PageCommand {
    String mName;
    String mValue;
};

class WebBrowserWindow {
public:
    enum class DialogRequest { eNone, eClose, eLaunch };

    // The launcher folder is an engine folder with its trailing backslash.
    WebBrowserWindow(platform::BrowserWindow& browser, std::string launcherFolder);

    // Restarts the script system for the pages' script text, and opens the mode's start page.
    void Create(LauncherMode mode);

    void SetUrl(std::string_view text);
    void Navigate();
    [[nodiscard]] std::string GetBaseUrl() const;

    // Answers every navigation: a command is cancelled and queued, any other address goes on.
    void OnNavigation(const platform::BrowserEvent& event);
    // Runs the queued commands, in order.
    void RunPageCommands();
    void RunPageCommand(const PageCommand& command);
    // One step of the download queue. The pump keeps the window alive while a file arrives, and answers
    // false to cancel the transfer.
    void OnTimer(const std::function<bool()>& pump);

    // What the page asked of the dialog.
    [[nodiscard]] DialogRequest TakeDialogRequest() {
        return std::exchange(mDialogRequest, DialogRequest::eNone);
    }
    [[nodiscard]] bool HasQueuedCommands() const { return !mCommands.empty(); }

    // 1 at first, then the mode; the dialog's close paths make it 0. It is the launcher's exit code.
    int mResultCode = 1;

    // While set, the close button asks the page (requestClose()) instead of closing. Kept across runs.
    static inline bool sbRequestClose = true;
    // False while a download runs.
    static inline bool sbDownloadIdle = true;

private:
    [[nodiscard]] bool IsLauncherPage(std::string_view address) const;
    void Answer(std::string_view function, const std::vector<String>& values);
    void GetRegistryValues(std::string_view value);
    void SetRegistryValues(std::string_view value);
    void RunScriptText(std::string_view value);
    void Download(const String& address, const std::function<bool()>& pump);

    platform::BrowserWindow& mBrowser;
    std::string mLauncherFolder;
    std::string mLauncherUrl;
    std::string mUrl;
    std::deque<PageCommand> mCommands;
    std::deque<String> mDownloads;
    DialogRequest mDialogRequest = DialogRequest::eNone;
};

// A page command in an address: the text after the first "?" split at its first "=". Nothing when the name is
// not registered or the value is empty.
[[nodiscard]] std::optional<PageCommand> RecognisePageCommand(std::string_view address);

// The text as a quoted script string that means the same in any page.
[[nodiscard]] std::string QuoteForPageScript(std::string_view text);

// The name under which a download is stored: the last component of the address's path. Nothing for an
// address that is not http or https, or a name that is empty, "." or "..".
[[nodiscard]] std::optional<String> DownloadFileName(std::string_view address);

}  // namespace kestrune
