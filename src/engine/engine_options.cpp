#include "engine/engine_options.h"

#include "platform/user_folders.h"

namespace kestrune::GameEngine {
namespace {

constexpr std::size_t kMaxGameNameLength = 511;

struct ProcessState {
    std::uint32_t mOptionWord = kResetCodeStart;
    String mGameName;
    String mFriendlyGameName;
    String mExecutablePath;
    int mUserArchivePadSize = 0;
    int mUserStorageCount = 0;
    bool mbRestarting = false;
    bool mbLauncherShown = false;
    bool mbAssertionReport = false;
    EngineOptions mOptions;
};

ProcessState& GetProcessState() {
    static ProcessState state;
    return state;
}

}  // namespace

void SetResetCode(std::uint32_t code) {
    GetProcessState().mOptionWord = code | (GetProcessState().mOptionWord & ~kResetCodeMask);
}

int GetResetCode() {
    return static_cast<int>((GetProcessState().mOptionWord & kResetCodeMask) >> 4);
}

void SetResetUserBit(int bit, bool set) {
    if (bit < 0 || bit >= kResetUserBitCount) return;
    std::uint32_t& word = GetProcessState().mOptionWord;
    const std::uint32_t mask = 1u << (8 + bit);
    word = set ? word | mask : word & ~mask;
}

bool GetResetUserBit(int bit) {
    return bit >= 0 && bit < kResetUserBitCount && (GetProcessState().mOptionWord & (1u << (8 + bit))) != 0;
}

std::uint32_t GetOptionWord() {
    return GetProcessState().mOptionWord;
}

void SetSubProjectIndex(int index) {
    if (index < 1 || index > 15) return;
    std::uint32_t& word = GetProcessState().mOptionWord;
    word = (word & ~0xFu) | static_cast<std::uint32_t>(index);
}

void SetGameName(std::string_view name) {
    GetProcessState().mGameName = String(name.substr(0, kMaxGameNameLength));
}

const String& GetGameName() {
    return GetProcessState().mGameName;
}

void SetFriendlyGameName(std::string_view name) {
    GetProcessState().mFriendlyGameName = String(name.substr(0, kMaxGameNameLength));
}

const String& GetFriendlyGameName() {
    const ProcessState& state = GetProcessState();
    return state.mFriendlyGameName.empty() ? state.mGameName : state.mFriendlyGameName;
}

const String& GetProjectName() {
    return String::EmptyString;
}

void SetUserArchivePadSize(int size) {
    GetProcessState().mUserArchivePadSize = size;
}

int GetUserArchivePadSize() {
    return GetProcessState().mUserArchivePadSize;
}

void CountUserStorageAccess(bool begin) {
    GetProcessState().mUserStorageCount += begin ? 1 : -1;
}

int GetUserStorageCount() {
    return GetProcessState().mUserStorageCount;
}

int GetProcessorCount() {
    return platform::GetProcessorCount();
}

void SetRestarting(bool restarting) {
    GetProcessState().mbRestarting = restarting;
}

bool IsRestarting() {
    return GetProcessState().mbRestarting;
}

void SetLauncherShown(bool shown) {
    GetProcessState().mbLauncherShown = shown;
}

bool IsLauncherShown() {
    return GetProcessState().mbLauncherShown;
}

void SetAssertionReportEnabled(bool enabled) {
    GetProcessState().mbAssertionReport = enabled;
}

bool IsAssertionReportEnabled() {
    return GetProcessState().mbAssertionReport;
}

void SetExecutablePath(std::string_view path) {
    GetProcessState().mExecutablePath = String(path);
}

const String& GetExecutablePath() {
    return GetProcessState().mExecutablePath;
}

EngineOptions& GetOptions() {
    return GetProcessState().mOptions;
}

}  // namespace kestrune::GameEngine
