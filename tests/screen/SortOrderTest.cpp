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
    scenario.At(firstInputFrame, [&] {
        for (const SampleList::ShownRow& row : app.screen->sampleList.Shown())
            if (!row.sample)
                shown.push_back(row.material);
    });
    scenario.Play();
    EXPECT_EQ(shown, (std::vector<std::string>{"Copper", "Gold", "Gold Ore", "gold ore 2", "Goldite", "iron", "Iron Ore"}));
}

} // namespace
} // namespace minaura::test
