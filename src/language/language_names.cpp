#include "language/language_names.h"

#include <map>

namespace kestrune {
namespace {

struct LanguageTables {
    std::map<String, int, std::less<>> mIndices;
    std::map<int, String> mNames;
};

const LanguageTables& GetTables() {
    static const LanguageTables tables = [] {
        constexpr std::pair<std::string_view, int> kLanguages[] = {
            {kCzech, 9},          {kDutch, 12},      {kEnglish, 1},
            {kFrench, 3},         {kGerman, 2},      {kHungarian, 13},
            {kItalian, 4},        {kJapanese, 5},    {kKorean, 6},
            {kPolish, 7},         {kPortuguese, 11}, {kRussian, 8},
            {kSimpleChinese, 14}, {kSpanish, 10},    {kTraditionalChinese, 15}};
        LanguageTables built;
        for (const auto& [name, index] : kLanguages) {
            built.mIndices.emplace(String(name), index);
            built.mNames.emplace(index, String(name));
        }
        return built;
    }();
    return tables;
}

}  // namespace

int GetLanguageIndex(std::string_view name) {
    const auto& indices = GetTables().mIndices;
    const auto found = indices.find(name);
    return found != indices.end() ? found->second : 0;
}

const String& GetLanguageName(int index) {
    const auto& names = GetTables().mNames;
    const auto found = names.find(index);
    return found != names.end() ? found->second : String::EmptyString;
}

}  // namespace kestrune
