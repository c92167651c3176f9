#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "api/script_groups.h"

namespace kestrune {
namespace {

// docs/script_functions.md is written from the sources by a script; this holds it to what the engine really
// registers, so that a function that the script failed to read, or a stale page, shows here.
TEST(ScriptReference, ListsEveryRegisteredFunctionUnderItsGroup) {
    std::ifstream file(KESTRUNE_SCRIPT_REFERENCE);
    ASSERT_TRUE(file) << "no " << KESTRUNE_SCRIPT_REFERENCE;
    std::stringstream text;
    text << file.rdbuf();
    const std::string page = text.str();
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

}  // namespace
}  // namespace kestrune
