#include <fstream>
#include <sstream>

#include <gmock/gmock.h>

#include "api/script_groups.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

// docs/script_functions.md is written from the sources by a script; this holds it to what the engine really
// registers, so that a function that the script failed to read, or a stale page, shows here.
std::string ReadReference() {
    std::ifstream file(KESTRUNE_SCRIPT_REFERENCE);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ScriptReference, ListsEveryRegisteredFunctionUnderItsGroup) {
    const std::string page = ReadReference();
    ASSERT_FALSE(page.empty()) << "no " << KESTRUNE_SCRIPT_REFERENCE;
    std::size_t listed = 0;
    for (const ScriptFunctionGroup* group : GetScriptFunctionGroups()) {
        const std::size_t begin = page.find("\n## " + std::string(group->mName) + "\n");
        ASSERT_NE(begin, std::string::npos) << group->mName;
        const std::string section = page.substr(begin, page.find("\n## ", begin + 1) - begin);
        for (const ScriptFunctionEntry& entry : group->mFunctions) {
            const std::string line = "\n- `" + std::string(entry.mName);
            bool found = false;
            for (std::size_t at = section.find(line); at != std::string::npos && !found;
                 at = section.find(line, at + 1)) {
                const char next = section[at + line.size()];
                found = next == '`' || next == '(';
            }
            EXPECT_TRUE(found) << entry.mName << " is missing from " << group->mName;
        }
        listed += group->mFunctions.size();
    }
    EXPECT_NE(page.find(std::to_string(listed) + " in all"), std::string::npos)
        << "the page counts otherwise";
}

class NoArgumentFunctions : public ScriptFixture {
protected:
    NoArgumentFunctions() : ScriptFixture(GetScriptFunctionGroups()) {}
};

// A function that takes no arguments answers those that it is given ahead of its own results. The page lists
// such a function as "Name()". Yield suspends the thread that calls it, which then answers nothing, and three
// drop what they are given, as their own contracts say.
TEST_F(NoArgumentFunctions, AnswerTheirArgumentsAheadOfTheirResults) {
    const std::string page = ReadReference();
    ASSERT_FALSE(page.empty()) << "no " << KESTRUNE_SCRIPT_REFERENCE;
    int checked = 0;
    for (std::size_t at = page.find("\n- `"); at != std::string::npos; at = page.find("\n- `", at + 1)) {
        const std::size_t name = at + 4;
        const std::size_t end = page.find_first_of("(`", name);
        if (end == std::string::npos || page.compare(end, 3, "()`") != 0) continue;
        const std::string function = page.substr(name, end - name);
        if (function == "Yield" || function == "StyleIdleUsePersistentBehavior" ||
            function == "AdvanceActiveSubtitles" || function == "DialogSanityCheck")
            continue;
        const std::vector<String> results = Run("return " + function + "('first', 'second')");
        EXPECT_TRUE(results.size() >= 2 && results[0] == "first" && results[1] == "second")
            << function << " answers " << testing::PrintToString(results);
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace kestrune
