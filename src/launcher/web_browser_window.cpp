#include "launcher/web_browser_window.h"

#include <algorithm>
#include <array>

#include "core/console.h"
#include "engine/platform_data.h"
#include "files/file_system.h"
#include "platform/desktop_opener.h"
#include "platform/diagnostics.h"
#include "platform/http_download.h"
#include "platform/path.h"
#include "platform/percent_escape.h"
#include "platform/settings.h"
#include "platform/unique_id.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

constexpr std::array<std::string_view, 6> kCommandNames{"command",    "download",   "browse",
                                                        "get_reg_cu", "set_reg_cu", "lua"};

// The fields between the bars; fields that are missing are empty.
std::vector<String> Fields(std::string_view text, std::size_t count) {
    std::vector<String> fields;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t bar = std::min(text.find('|'), text.size());
        fields.emplace_back(text.substr(0, bar));
        text.remove_prefix(std::min(bar + 1, text.size()));
    }
    return fields;
}

String SubKey(const String& text) {
    String key = text;
    key.ReplaceAll("%20", " ").ReplaceForwardSlashes();
    return key;
}

}  // namespace

std::optional<PageCommand> RecognisePageCommand(std::string_view address) {
    const std::size_t question = address.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    const std::string_view query = address.substr(question + 1);
    const std::size_t equals = query.find('=');
    if (equals == std::string_view::npos || equals + 1 == query.size()) return std::nullopt;
    const std::string_view name = query.substr(0, equals);
    if (std::ranges::find(kCommandNames, name) == kCommandNames.end()) return std::nullopt;
    return PageCommand{String(name), String(query.substr(equals + 1))};
}

std::string QuoteForPageScript(std::string_view text) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+2028 and U+2029 end a line in a script string.
        if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
            quoted += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else if (byte < 0x20 || byte == 0x7F || text[i] == '"' || text[i] == '\'' || text[i] == '\\' ||
                   text[i] == '<' || text[i] == '>') {
            quoted += "\\x";
            quoted += platform::kHexDigits[byte >> 4];
            quoted += platform::kHexDigits[byte & 15];
        } else {
            quoted += text[i];
        }
    }
    return quoted + "\"";
}

std::optional<String> DownloadFileName(std::string_view address) {
    std::size_t start = 0;
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (address.size() > scheme.size() && IsEqualNoCase(address.substr(0, scheme.size()), scheme))
            start = scheme.size();
    }
    if (start == 0) return std::nullopt;
    std::string_view rest = address.substr(start);
    rest = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view name = rest.substr(rest.rfind('/') + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string_view::npos)
        return std::nullopt;
    return String(name);
}

WebBrowserWindow::WebBrowserWindow(platform::BrowserWindow& browser, std::string launcherFolder)
    : mBrowser(browser), mLauncherFolder(std::move(launcherFolder)) {
    std::string host = platform::ToHostPath(mLauncherFolder);
    if (!host.empty() && host.back() != '/') host += '/';
    mLauncherUrl = "file://" + host;
}

void WebBrowserWindow::Create(LauncherMode mode) {
    // The pages' script text runs in a fresh script state.
    ScriptManager::Init();
    const char* page = mode == eLauncherStart                      ? "success.html"
                       : mode == eLauncherFinish || int(mode) == 4 ? "finish.html"
                                                                   : "index.html";
    SetUrl(GetBaseUrl() + page);
    Navigate();
}

void WebBrowserWindow::SetUrl(std::string_view text) {
    mUrl = String(text).ReplaceBackslashes();
}

void WebBrowserWindow::Navigate() {
    mBrowser.Navigate(mUrl);
}

std::string WebBrowserWindow::GetBaseUrl() const {
    return mLauncherUrl;
}

bool WebBrowserWindow::IsLauncherPage(std::string_view address) const {
    if (!address.starts_with("file://")) return false;
    const std::string path = platform::PercentDecode(address.substr(7, address.find_first_of("?#") - 7));
    const std::string folder = mLauncherUrl.substr(7);
    return path.starts_with(folder) && path.find("/../") == std::string::npos &&
           path.find("/./") == std::string::npos;
}

void WebBrowserWindow::OnNavigation(const platform::BrowserEvent& event) {
    std::optional<PageCommand> command = RecognisePageCommand(event.mText);
    mBrowser.AnswerNavigation(event.mRequest, !command);
    if (!command) return;
    if (!IsLauncherPage(event.mText) || !IsLauncherPage(event.mSource)) {
        Log("The page command {} from {} was refused: only the launcher's own pages may give commands.\n",
            command->mName, event.mText);
        return;
    }
    mCommands.push_back(std::move(*command));
}

void WebBrowserWindow::RunPageCommands() {
    while (!mCommands.empty()) {
        const PageCommand command = std::move(mCommands.front());
        mCommands.pop_front();
        RunPageCommand(command);
    }
}

void WebBrowserWindow::RunPageCommand(const PageCommand& command) {
    const String& value = command.mValue;
    if (command.mName.IsEqualNoCase("command")) {
        if (value.IsEqualNoCase("launch")) {
            mDialogRequest = DialogRequest::eLaunch;
        } else if (value.IsEqualNoCase("close")) {
            mDialogRequest = DialogRequest::eClose;
        } else if (value.IsEqualNoCase("disableRequestClose")) {
            sbRequestClose = false;
        } else if (value.IsEqualNoCase("enableRequestClose")) {
            sbRequestClose = true;
        } else if (value.IsEqualNoCase("is_online")) {
            // A name that is new for every check, so that no cache answers it.
            const std::string domain = platform::GetOnlineHostSetting();
            const bool online =
                !domain.empty() && platform::CanResolveHostName(platform::NewUniqueIdText() + "." + domain);
            Answer("onlineCheck", {String(online ? "1" : "0")});
        }
    } else if (command.mName.IsEqualNoCase("download")) {
        platform::WriteDebugLine("Push " + value);
        mDownloads.push_back(value);
    } else if (command.mName.IsEqualNoCase("browse")) {
        platform::OpenWithDesktop(value);
    } else if (command.mName.IsEqualNoCase("get_reg_cu")) {
        GetRegistryValues(value);
    } else if (command.mName.IsEqualNoCase("set_reg_cu")) {
        SetRegistryValues(value);
    } else if (command.mName.IsEqualNoCase("lua")) {
        RunScriptText(value);
    }
}

void WebBrowserWindow::Answer(std::string_view function, const std::vector<String>& values) {
    std::string script = std::string(function) + "(";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) script += ", ";
        script += QuoteForPageScript(String(values[i]).ReplaceBackslashes());
    }
    mBrowser.RunPageScript(script + ");");
}

// sub-key|name1|name2
void WebBrowserWindow::GetRegistryValues(std::string_view value) {
    const std::vector<String> fields = Fields(value, 3);
    const String key = SubKey(fields[0]);
    String first, second;
    PlatformGlobalData::GetString(key, fields[1], first);
    PlatformGlobalData::GetString(key, fields[2], second);
    Answer("fromRegistry", {first, second});
}

// sub-key|name1|value1|name2|value2
void WebBrowserWindow::SetRegistryValues(std::string_view value) {
    const std::vector<String> fields = Fields(value, 5);
    const String key = SubKey(fields[0]);
    PlatformGlobalData::SetString(key, fields[1], fields[2]);
    PlatformGlobalData::SetString(key, fields[3], fields[4]);
}

void WebBrowserWindow::RunScriptText(std::string_view value) {
    String text(value);
    text.ReplaceAll("%20", " ");
    // Engine values come back as their text, not as tables.
    ScriptManager::SetTextMode(true);
    const std::vector<String> results = ScriptManager::ExecuteCommand(text);
    ScriptManager::CollectGarbage(true);
    ScriptManager::SetTextMode(false);
    Answer("luaResult", results);
}

void WebBrowserWindow::OnTimer(const std::function<bool()>& pump) {
    if (mDownloads.empty() || !sbDownloadIdle) return;
    const String address = mDownloads.front();
    Download(address, pump);
    platform::WriteDebugLine("Pop " + address);
    mDownloads.pop_front();
    if (mDownloads.empty()) mBrowser.Reload();
}

void WebBrowserWindow::Download(const String& address, const std::function<bool()>& pump) {
    const std::optional<String> name = DownloadFileName(address);
    FileSysBase* files = FileSysBase::Get();
    if (!name || !files) {
        Log("The download {} names no file that can be stored.\n", address);
        return;
    }
    sbDownloadIdle = false;
    const String destination = files->GetDirectoryName(DirectoryIndex::eGameData) + *name;
    if (!platform::DownloadFile(address, destination, pump)) Log("The download {} failed.\n", address);
    sbDownloadIdle = true;
}

}  // namespace kestrune
