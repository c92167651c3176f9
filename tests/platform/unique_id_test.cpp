#include <gtest/gtest.h>

#include <string>

#include "platform/unique_id.h"

namespace kestrune::platform {
namespace {

// 128 random bits: 32 upper-case hexadecimal digits, each drawn apart from its neighbour.
TEST(UniqueIds, AreThirtyTwoDigitsThatAllVary) {
    std::vector<bool> differsFromTheOneBefore(32, false);
    for (int i = 0; i < 400; ++i) {
        const std::string id = NewUniqueIdText();
        ASSERT_EQ(id.size(), 32u);
        ASSERT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
        for (std::size_t at = 1; at < id.size(); ++at)
            if (id[at] != id[at - 1]) differsFromTheOneBefore[at] = true;
    }
    for (std::size_t at = 1; at < 32; ++at) EXPECT_TRUE(differsFromTheOneBefore[at]) << at;
}

}  // namespace
}  // namespace kestrune::platform
