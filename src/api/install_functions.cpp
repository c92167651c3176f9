// The group "LuaInstall": what the installer stored for a game under the maker's key of the machine.

#include "api/script_groups.h"
#include "platform/registry.h"

namespace kestrune {
namespace {

// Nil for a missing key or value, or an empty text.
template <const char* Value, bool Folder = false>
int InstallValue(ScriptCall& call) {
    const String game = call.Text(1);
    const std::optional<std::string> stored = platform::ReadRegistryValue(
        platform::RegistryRoot::eMachine, String("Software\\Kestrune Games\\").append(game), Value);
    String text = stored && stored->size() < 1024 ? String(stored->substr(0, stored->find('\0'))) : String();
    if (Folder) text = text.Directory();
    return text.empty() ? call.Return(Nil{}) : call.Return(text);
}

constexpr char kInstallLocation[] = "Install Location";
constexpr char kLanguage[] = "Language";
constexpr char kManual[] = "Manual";
constexpr char kReadme[] = "Readme";
constexpr char kRegistration[] = "Registration";
constexpr char kUninstaller[] = "Uninstaller";

ScriptFunctionEntry gFunctions[] = {
    // InstallGetPath(game) -> the folder of the machine's "Install Location" of the game, or nil
    {"InstallGetPath", Bind<InstallValue<kInstallLocation, true>>},
    // InstallGetLanguage(game) -> the language that the game was installed in, or nil
    {"InstallGetLanguage", Bind<InstallValue<kLanguage>>},
    // InstallGetManual(game) -> the file of the game's manual, or nil
    {"InstallGetManual", Bind<InstallValue<kManual>>},
    // InstallGetReadme(game) -> the game's read-me file, or nil
    {"InstallGetReadme", Bind<InstallValue<kReadme>>},
    // InstallGetRegistration(game) -> what the installer recorded of the game's registration, or nil
    {"InstallGetRegistration", Bind<InstallValue<kRegistration>>},
    // InstallGetUninstaller(game) -> the program that removes the game, or nil
    {"InstallGetUninstaller", Bind<InstallValue<kUninstaller>>},
};

}  // namespace

ScriptFunctionGroup gLuaInstall{"LuaInstall", gFunctions};

}  // namespace kestrune
