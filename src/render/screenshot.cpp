// Screenshots and the present: the frame of a pending screenshot is written to its file instead of shown.

#include "core/console.h"
#include "files/file_system.h"
#include "platform/image_file.h"
#include "render/render_device_state.h"

namespace kestrune {
namespace {

String& PendingScreenshot() {
    static String name;
    return name;
}

// Compared exactly: "PNG" is no extension of ours.
std::optional<platform::ImageFileType> ScreenshotType(std::string_view extension) {
    constexpr std::pair<std::string_view, platform::ImageFileType> kTypes[] = {
        {"bmp", platform::ImageFileType::eBmp},  {"png", platform::ImageFileType::ePng},
        {"jpg", platform::ImageFileType::eJpeg}, {"tga", platform::ImageFileType::eTga},
        {"dds", platform::ImageFileType::eDds},
    };
    for (const auto& [name, type] : kTypes) {
        if (name == extension) return type;
    }
    return std::nullopt;
}

}  // namespace

void RenderDevice::SetScreenshotName(const String& name) {
    PendingScreenshot() = name;
}

const String& RenderDevice::GetScreenshotName() {
    return PendingScreenshot();
}

void RenderDevice::TakeScreenShot(const String& fileName) {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    // A relative name lies in the game data, whatever a lookup made current before.
    if (FileSysBase* files = FileSysBase::Get()) files->SetCurrentDirectory(DirectoryIndex::eGameData);
    std::string name(fileName.c_str());
    // A dot in a folder's name starts no extension.
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string extension = hasExtension ? name.substr(dot + 1) : std::string();
    platform::ImageFileType type = platform::ImageFileType::eBmp;
    if (extension.empty()) {
        name += ".bmp";
    } else if (const std::optional<platform::ImageFileType> known = ScreenshotType(extension)) {
        type = *known;
    } else {
        Log("ERROR: Unknown file type \"{}.\"\n", extension);
        return;
    }
    platform::Image image = renderer->mpDevice->ReadBackBuffer();
    // The clears leave alpha at 0; a picture on disk is opaque.
    platform::ImageLevel& level = image.GetLevel(0);
    for (std::size_t i = 3; i < level.mBytes.size(); i += 4) level.mBytes[i] = 255;
    if (!platform::SaveImageFile(name, image, type)) Log("The screenshot \"{}\" cannot be written.\n", name);
}

void RenderDevice::Present() {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    if (!PendingScreenshot().empty()) {
        const String name = std::exchange(PendingScreenshot(), String());
        TakeScreenShot(name);
        return;
    }
    renderer->mpDevice->Present();
    ApplyChangedSettings();
}

}  // namespace kestrune
