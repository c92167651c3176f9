#include "input/input_codes.h"

#include <algorithm>
#include <utility>

#include "input/platform_input_mapper.h"

namespace kestrune::InputCode {
namespace {

constexpr std::string_view kUnknown = " - UNKNOWN - ";

// The codes with a name of their own; digits, letters, the number pad, function keys and pad buttons follow
// from their ranges.
constexpr std::pair<int, std::string_view> kNames[] = {
    {0, "None"},
    {8, "Backspace"},
    {9, "Tab"},
    {12, "Clear"},
    {13, "Return"},
    {16, "Shift"},
    {17, "Control"},
    {18, "Alt"},
    {19, "Pause"},
    {20, "Caps Lock"},
    {27, "Escape"},
    {32, "Space Bar"},
    {33, "Page Up"},
    {34, "Page Down"},
    {35, "End"},
    {36, "Home"},
    {37, "Left"},
    {38, "Up"},
    {39, "Right"},
    {40, "Down"},
    {42, "Print Screen"},
    {44, "Snapshot"},
    {45, "Insert"},
    {46, "Delete"},
    {47, "Delp"},
    {91, "Left Windows"},
    {92, "Right Windows"},
    {93, "Application"},
    {106, "NumberPad *"},
    {107, "NumberPad +"},
    {109, "NumberPad -"},
    {110, "NumberPad ."},
    {111, "NumberPad /"},
    {144, "Num Lock"},
    {145, "Scroll Lock"},
    {160, "Left Shift"},
    {161, "Right Shift"},
    {162, "Left Control"},
    {163, "Right Control"},
    {164, "Left Menu"},
    {165, "Right Menu"},
    {186, "Colon"},
    {187, "Equals"},
    {188, "Comma"},
    {189, "Minus"},
    {190, "Period"},
    {191, "Slash"},
    {192, "Tilde"},
    {219, "Left Bracket"},
    {220, "Backslash"},
    {221, "Right Bracket"},
    {222, "Quote"},
    {256, "Enter"},
    {524, "D-Pad Up"},
    {525, "D-Pad Down"},
    {526, "D-Pad Right"},
    {527, "D-Pad Left"},
    {768, "Mouse Left Button"},
    {769, "Mouse Right Button"},
    {770, "Mouse Middle Button"},
    {771, "Mouse X Button"},
    {772, "Mouse Double Left Button"},
    {784, "Mouse Move"},
    {800, "Mouse Rollover"},
    {801, "Mouse Wheel Up"},
    {802, "Mouse Wheel Down"},
    {1024, "Left stick move"},
    {1025, "Right stick move"},
};

constexpr std::pair<int, std::string_view> kPlatformNames[] = {
    {0x1100, "Xbox A"},          {0x1101, "Xbox B"},
    {0x1102, "Xbox X"},          {0x1103, "Xbox Y"},
    {0x1104, "Xbox L"},          {0x1105, "Xbox R"},
    {0x1108, "Xbox Start"},      {0x1109, "Xbox Back"},
    {0x110A, "Xbox Left Stick"}, {0x110B, "Xbox Right Stick"},
    {0x1200, "Wii A"},           {0x1201, "Wii B"},
    {0x1202, "Wii 1"},           {0x1203, "Wii 2"},
    {0x1204, "Wii +"},           {0x1205, "Wii -"},
    {0x1206, "Wii Home"},        {0x1207, "Wii Left"},
    {0x1208, "Wii Right"},       {0x1209, "Wii Up"},
    {0x120A, "Wii Down"},
};

template <std::size_t N>
String Lookup(const std::pair<int, std::string_view> (&table)[N], int code) {
    const auto* found = std::find_if(std::begin(table), std::end(table),
                                     [&](const auto& entry) { return entry.first == code; });
    return String(found != std::end(table) ? found->second : kUnknown);
}

String Numbered(std::string_view prefix, int number) {
    return String(prefix).append(std::to_string(number));
}

}  // namespace

String GetName(int code) {
    if (code >= '0' && code <= '9') return String(std::string(1, static_cast<char>(code)));
    if (code >= 'A' && code <= 'Z') return String(std::string(1, static_cast<char>(code)));
    if (code >= 96 && code <= 105) return Numbered("NumberPad ", code - 96);
    if (code >= 112 && code <= 123) return Numbered("F", code - 111);
    if (code >= kButton0 && code <= kButton0 + 9) return Numbered("Button ", code - kButton0);
    return Lookup(kNames, code);
}

String GetPlatformName(int platformCode) {
    return Lookup(kPlatformNames, platformCode);
}

String GetDisplayName(int code) {
    String name = GetName(code);
    const PlatformInputMapper* mapper = PlatformInputMapper::Get();
    if (!mapper) return name;
    const std::vector<int> platformCodes = mapper->GetPlatformCodes(code);
    if (platformCodes.empty()) return name;
    name.append(" (");
    for (std::size_t i = 0; i < platformCodes.size(); ++i) {
        if (i > 0) name.append(", ");
        name.append(GetPlatformName(platformCodes[i]));
    }
    return name.append(")");
}

}  // namespace kestrune::InputCode
