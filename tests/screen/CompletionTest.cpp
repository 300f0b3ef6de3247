// Tab completion in the material field, played headless on the real screen: what the field holds
// afterwards, the "Current buffer is" line, and that completing never records a sample.
#include "support/Patterns.h"
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace minaura;
using namespace minaura::test;

namespace {

// Profiles Gold and Iron, the value in the result view and a quantity that can be recorded.
void Prepare(Minaura& screen, const std::string& material)
{
    {
        StderrCapture quiet;
        screen.database.AddSample(Database::Sample{Database::GenerateID(), 9000, 3, "Gold"});
        screen.database.AddSample(Database::Sample{Database::GenerateID(), 5000, 2, "Iron"});
    }
    screen.value = 5000;
    screen.quantity = 2;
    screen.material = material;
}

struct TabCase {
    const char* name;
    const char* typed;
    int leftPresses; // cursor moves before Tab
    const char* expected; // empty: the first profile in the map's order
};
void PrintTo(const TabCase& c, std::ostream* out) { *out << c.name; }


class TabCompletion : public testing::TestWithParam<TabCase> {};

TEST_P(TabCompletion, ReplacesTheWholeTextWithTheMatchingName)
{
    const TabCase& c = GetParam();
    Headless app;
    Prepare(*app.screen, "");
    const std::string expected = c.expected[0] ? c.expected : app.screen->database.profiles.begin()->first;
    Scenario scenario(*app.engine, *app.screen);
    StderrCapture err;
    std::string afterTab;
    bool editing = false;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Click(MaterialFieldEnd()); });
    if (c.typed[0])
        scenario.At(frame += 6, [&] { scenario.Text(c.typed); });
    for (int i = 0; i < c.leftPresses; ++i)
        scenario.At(frame += 3, [&] { scenario.Key(SDLK_LEFT, SDL_SCANCODE_LEFT); });
    scenario.At(frame += 4, [&] { scenario.Key(SDLK_TAB, SDL_SCANCODE_TAB); });
    scenario.At(frame += 4, [&] {
        afterTab = scenario.material;
        editing = ImGui::GetActiveID() == ImGui::GetID("##material");
    });
    scenario.Play();

    EXPECT_EQ(afterTab, expected) << "typed \"" << c.typed << "\", then Tab";
    EXPECT_TRUE(editing) << "Tab should leave the field being edited";
    EXPECT_EQ(err.Text(), std::string("Current buffer is ") + c.typed + "\n");
    EXPECT_EQ(app.screen->database.samples.size(), 2u) << "Tab must not record";
    EXPECT_EQ(app.screen->value, 5000);
}

INSTANTIATE_TEST_SUITE_P(Completion, TabCompletion,
    testing::Values(TabCase{"LowerCasePrefix", "go", 0, "Gold"}, TabCase{"UpperCasePrefix", "GO", 0, "Gold"},
        TabCase{"WholeNameInOtherCase", "gold", 0, "Gold"}, TabCase{"OtherProfile", "i", 0, "Iron"},
        TabCase{"NoMatchKeepsText", "x", 0, "x"}, TabCase{"LongerThanEveryName", "Golden", 0, "Golden"},
        TabCase{"EmptyFieldTakesFirstProfile", "", 0, ""},
        // Up to the cursor "g" would match Gold; the whole text "gx" matches nothing.
        TabCase{"CursorInTheMiddleUsesWholeText", "gx", 1, "gx"},
        TabCase{"CursorAtTheStartUsesWholeText", "ir", 2, "Iron"}),
    [](const testing::TestParamInfo<TabCase>& info) { return std::string(info.param.name); });

TEST(TabCompletion, CursorEndsAfterTheNameAndEnterStillRecords)
{
    Headless app;
    Prepare(*app.screen, "");
    Scenario scenario(*app.engine, *app.screen);
    StderrCapture err;
    std::string afterTyping;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Click(MaterialFieldEnd()); });
    scenario.At(frame += 6, [&] { scenario.Text("go"); });
    scenario.At(frame += 3, [&] { scenario.Key(SDLK_TAB, SDL_SCANCODE_TAB); });
    // Nothing is selected after completing, so typing appends to the name.
    scenario.At(frame += 4, [&] { scenario.Text("en"); });
    scenario.At(frame += 3, [&] { afterTyping = scenario.material; });
    scenario.At(frame += 1, [&] { scenario.Key(SDLK_TAB, SDL_SCANCODE_TAB); });
    scenario.At(frame += 4, [&] { scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN); });
    scenario.Play();

    EXPECT_EQ(afterTyping, "Golden") << "typing en right after completing go";
    const std::string text = err.Text();
    const std::string expected(
        "Current buffer is go\nCurrent buffer is Golden\nMaterial chosen: Golden\n"
        "Added new sample: [0-9a-f]+ 5000 2 Golden\n");
    EXPECT_TRUE(test::MatchesWhole(text, expected)) << "stderr was:\n" << text;
    EXPECT_EQ(app.screen->database.samples.size(), 3u);
    EXPECT_EQ(app.screen->material, "");
    EXPECT_EQ(app.screen->value, 0);
}

} // namespace
