// The order of materials in the sample list: letters compare without case, and a name that is the
// start of another comes before it, so "Gold" stands before "Gold Ore". The list itself shows its
// rows in this order in the sample list's tests; here the rule alone, without a window, with the
// filter's rule and the order's settings line.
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

// The filter: a part of the name anywhere, ASCII letters in any case, other bytes exactly.
TEST(SampleListFilter, APartOfTheNameInAnyCase)
{
    const struct {
        const char* name;
        const char* filter;
        bool matches;
    } cases[] = {
        {"Quartz", "", true},          {"Quartz", "qu", true},      {"Quartz", "ARTZ", true},
        {"Aqua Blue", "a b", true},    {"Quartz", "Quarz", false},  {"Gold", "Golden", false},
        {"", "", true},                {"", "a", false},            {"\xc3\x84rz", "\xc3\xa4rz", false},
        {"\xc3\x84rz", "\xc3\x84RZ", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameMatches(c.name, c.filter), c.matches) << "\"" << c.name << "\" with filter \"" << c.filter << "\"";
}

// The order as a settings line and back; a line that is not one of the six is not an order.
TEST(SampleListOrder, SettingsLineReadsBackAndRefusesOthers)
{
    for (int column = 0; column < 3; ++column)
        for (const bool ascending : {true, false}) {
            const SampleList::Order order{column, ascending};
            const std::string line = SampleList::SortSetting(order);
            EXPECT_EQ(SampleList::ReadSortSetting(line), order) << line;
            EXPECT_EQ(SampleList::ReadSortSetting(line + "\r"), order) << line << " with a carriage return";
        }
    EXPECT_EQ(SampleList::SortSetting({1, false}), "sort count descending");
    for (const char* other : {"", "sort", "sort count", "sort recorded ascending", "sort count down", "Sort count descending",
             "position 1 2"})
        EXPECT_FALSE(SampleList::ReadSortSetting(other).has_value()) << "\"" << other << "\"";
}

} // namespace
} // namespace minaura::test
