// The order of materials in the sample list: letters compare without case, and a name that is the
// start of another comes before it, so "Gold" stands before "Gold Ore". The list itself shows its
// rows in this order in the sample list's tests; here the rule alone, without a window, with the
// filter's rule and the order's settings line.
#include "screen/History.h"
#include "screen/SampleList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

// The list follows each change by moving only the rows it touched; whatever the changes, its rows
// are what a list made anew from the same samples holds: the same order, counts, units, plots and
// outliers.
TEST(SampleListFollows, ChangesLeaveTheRowsOfAListMadeAnew)
{
    StderrCapture silence;
    std::mt19937 random(30);
    const std::vector<std::string> names{"Gold", "gold", "Gold Ore", "Iron", "Tin"};
    const int32_t units[] = {3000, 3100, 2400, 5000, 700};
    // Ids of this and recent seconds (dated, newest first) and small hand-written ones (undated, last).
    const auto now = uint64_t(SDL_NS_TO_SECONDS(SampleList::Clock::Now().now));
    const auto newId = [&] {
        return random() % 4 == 0 ? 1 + random() % 1000 : ((now - random() % 100000) << 32) | random();
    };
    const auto newSample = [&](uint64_t id) {
        const size_t m = random() % names.size();
        const int32_t quantity = 1 + int32_t(random() % 5);
        // Mostly near the unit; now and then far from it, an outlier, or moving the unit itself.
        const int32_t spread = random() % 6 == 0 ? 900 : 20;
        return Database::Sample{id, units[m] * quantity + int32_t(random() % (2 * spread)) - spread, quantity, names[m]};
    };

    Database database;
    History history;
    for (int i = 0; i < 200; ++i) {
        const Database::Sample sample = newSample(newId());
        database.AddSample(sample);
    }
    SampleList list;
    list.Update(database);
    const auto anySample = [&] {
        return (database.samples.begin() + std::ptrdiff_t(random() % database.samples.size()))->second;
    };
    for (int step = 0; step < 400; ++step) {
        std::string what;
        switch (random() % 7) {
        case 0: {
            what = "record";
            const Database::Sample sample = newSample(newId());
            database.AddSample(sample);
            history.Push(Change{Change::Kind::Recording, {sample}, {}});
            break;
        }
        case 1: {
            what = "delete";
            const Database::Sample sample = anySample();
            database.DeleteSample(sample.id);
            history.Push(Change{Change::Kind::Deletion, {sample}, {}});
            break;
        }
        case 2: {
            what = "edit";
            const Database::Sample before = anySample();
            Database::Sample after = newSample(before.id);
            const Database::Replacement edit{before, after};
            if (database.ReplaceSamples(std::span(&edit, 1)) > 0)
                history.Push(Replaced(Change::Kind::Edit, std::span(&edit, 1)));
            break;
        }
        case 3:
            what = "undo";
            history.Undo(database);
            break;
        case 4:
            what = "redo";
            history.Redo(database);
            break;
        case 5: {
            what = "rename or merge";
            const std::vector<Database::Replacement> renamed =
                database.RenameMaterial(names[random() % names.size()], names[random() % names.size()]);
            if (!renamed.empty())
                history.Push(Replaced(Change::Kind::Merge, renamed));
            break;
        }
        default: {
            what = "delete a material";
            const std::vector<Database::Sample> erased = database.EraseMaterial(names[random() % names.size()]);
            if (!erased.empty())
                history.Push(Change{Change::Kind::MaterialDeletion, erased, {}});
            break;
        }
        }
        if (database.samples.empty())
            database.AddSample(newSample(newId()));
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        ASSERT_TRUE(list.Update(database)) << "the list made its rows anew instead of following the change";
        SampleList anew;
        anew.Update(database);
        ASSERT_EQ(list.Outline(), anew.Outline());
    }
}

} // namespace
} // namespace minaura::test
