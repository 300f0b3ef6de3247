// The order of materials in the sample list: letters compare without case, and a name that is the
// start of another comes before it, so "Gold" stands before "Gold Ore".
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace minaura::test {
namespace {

TEST(SampleListOrder, ANameComesBeforeTheLongerNamesItStarts)
{
    Headless app;
    {
        StderrCapture quiet;
        // Added in an order the list must not keep.
        const char* names[] = {"Gold Ore", "iron", "Gold", "Goldite", "Copper", "gold ore 2", "Iron Ore"};
        uint64_t id = 1;
        for (const char* name : names)
            app.screen->database.AddSample(Database::Sample{id++, 9000, 3, name});
    }
    Scenario scenario(*app.engine, *app.screen);
    std::vector<std::string> shown;
    scenario.At(firstInputFrame, [&] { shown = scenario.List().MaterialNames(); });
    scenario.Play();
    // Names too long for the column show cut, ending in "...".
    const std::vector<std::string> expected = {"Copper", "Gold", "Gold Ore", "gold ore 2", "Goldite", "iron", "Iron Ore"};
    std::string rows;
    for (const std::string& name : shown)
        rows += "[" + name + "] ";
    ASSERT_EQ(shown.size(), expected.size()) << "shown: " << rows;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(ListShown::Shows(shown[i], expected[i])) << "row " << i << " should show " << expected[i] << "; shown: " << rows;
}

} // namespace
} // namespace minaura::test
