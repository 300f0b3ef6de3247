// The order of materials in the sample list: letters compare without case, and a name that is the
// start of another comes before it, so "Gold" stands before "Gold Ore". The list itself shows its
// rows in this order in the sample list's tests; here the rule alone, without a window.
#include "screen/SampleList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace minaura::test {
namespace {

std::string Joined(const std::vector<std::string>& names)
{
    std::string rows;
    for (const std::string& name : names)
        rows += "[" + name + "] ";
    return rows;
}

TEST(SampleListOrder, ANameComesBeforeTheLongerNamesItStarts)
{
    // Added in an order the list must not keep.
    std::vector<std::string> names = {"Gold Ore", "iron", "Gold", "Goldite", "Copper", "gold ore 2", "Iron Ore"};
    std::sort(names.begin(), names.end(), NameBefore);
    const std::vector<std::string> expected = {"Copper", "Gold", "Gold Ore", "gold ore 2", "Goldite", "iron", "Iron Ore"};
    EXPECT_EQ(names, expected) << "sorted: " << Joined(names) << "\nexpected: " << Joined(expected);
}

TEST(SampleListOrder, NamesThatDifferOnlyInCaseStandTogetherInByteOrder)
{
    const struct {
        const char* first;
        const char* second;
    } cases[] = {
        {"Gold", "gold"},       // equal but for case: bytes decide, capitals first
        {"gold", "Goldite"},    // the start of a name comes first, whatever the case
        {"Gold", "gold ore"},
        {"apple", "Banana"},    // letters fold before they are compared
        {"Zinc", "zinc2"},
        {"iron", "Iron Ore"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(NameBefore(c.first, c.second)) << "\"" << c.first << "\" should come before \"" << c.second << "\"";
        EXPECT_FALSE(NameBefore(c.second, c.first)) << "\"" << c.second << "\" should not come before \"" << c.first << "\"";
    }
    EXPECT_FALSE(NameBefore("Gold", "Gold")) << "a name does not come before itself";
}

} // namespace
} // namespace minaura::test
