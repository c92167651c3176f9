// The small state of the engine that outlives a restart: the option word with its reset code and user bits,
// the game's names, the restart and launcher flags, and the options that follow preference keys.

#pragma once

#include <cstdint>
#include <string_view>

#include "core/string.h"

namespace kestrune::GameEngine {

// Bits of the option word.
inline constexpr std::uint32_t kResetCodeMask = 0x30;
inline constexpr std::uint32_t kResetCodeStart = 0x10;
inline constexpr std::uint32_t kResetCodeReset = 0x20;
inline constexpr int kResetUserBitCount = 8;

// Keeps the other bits.
void SetResetCode(std::uint32_t code);
// 1 at process start, 2 after a reset that a script asked for.
[[nodiscard]] int GetResetCode();
// Bits above 7 are ignored, and read as false.
void SetResetUserBit(int bit, bool set);
[[nodiscard]] bool GetResetUserBit(int bit);
[[nodiscard]] std::uint32_t GetOptionWord();
// The sub-project's position, 1 to 15, in the low bits; any other position changes nothing.
void SetSubProjectIndex(int index);

// At most 511 characters are kept.
void SetGameName(std::string_view name);
[[nodiscard]] const String& GetGameName();
void SetFriendlyGameName(std::string_view name);
// The game name while there is no friendly name.
[[nodiscard]] const String& GetFriendlyGameName();
[[nodiscard]] const String& GetProjectName();

void SetUserArchivePadSize(int size);
[[nodiscard]] int GetUserArchivePadSize();
[[nodiscard]] constexpr int GetArchiveReservedWord() {
    return 0;
}
// Raised and lowered around the reading and writing of user data.
void CountUserStorageAccess(bool begin);
[[nodiscard]] int GetUserStorageCount();

[[nodiscard]] int GetProcessorCount();
// The value of "Windowed" in a newly created "prefs.prop".
[[nodiscard]] constexpr bool GetDefaultWindowed() {
    return false;
}

// The restart loop runs another pass while it is set.
void SetRestarting(bool restarting);
[[nodiscard]] bool IsRestarting();

void SetLauncherShown(bool shown);
[[nodiscard]] bool IsLauncherShown();

void SetAssertionReportEnabled(bool enabled);
[[nodiscard]] bool IsAssertionReportEnabled();

// With a null or empty text, empty.
void SetExecutablePath(std::string_view path);
[[nodiscard]] const String& GetExecutablePath();

// The options that preference key callbacks keep up to date.
struct EngineOptions {
    bool mbSubtitlesEnabled = true;
    float mMasterVolume = 1.0f;
    float mVoiceVolume = 1.0f;
    float mSoundVolume = 0.5f;
    float mMusicVolume = 0.5f;
    float mAmbientVolume = 0.5f;
    bool mbCompressAnimations = false;
    bool mbEncryptMetaStreams = false;
    float mQuantizeFramesPerSecond = 24.0f;
    float mQuantizeNoise = 0.25f;
};

[[nodiscard]] EngineOptions& GetOptions();

}  // namespace kestrune::GameEngine
