// What the sample list shows of a material's figures, through the real frame loop: each sample
// judged against the others (one far sample the only orange row), the plot's fixed window around
// the unit with far samples at its edges, and numbers shown whole or shortened, never cut.
#include "screen/Palette.h"
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace minaura;
using namespace minaura::test;

namespace {

bool Near(const Rgba& p, const ImVec4& colour, int tolerance)
{
    return std::abs(p.r - int(std::lround(colour.x * 255))) <= tolerance &&
           std::abs(p.g - int(std::lround(colour.y * 255))) <= tolerance &&
           std::abs(p.b - int(std::lround(colour.z * 255))) <= tolerance;
}

// Exact Gold within 0.1 % of 3000, and one sample recorded as 2x that was one unit: Gold's mean
// unit is pulled to 2952, which every exact sample lies more than 1 % above.
const std::vector<Database::Sample> goldWithOneSlip = {{1, 3000, 1, "Gold"}, {2, 6000, 2, "Gold"}, {3, 9010, 3, "Gold"},
    {4, 2997, 1, "Gold"}, {5, 3001, 1, "Gold"}, {6, 5420, 2, "Gold"}};

// Where the plot of an opened material lies in the frame presented last: between its row and the
// labels over its samples, across the list.
std::optional<ImRect> PlotOf(const Scenario& scenario, const std::string& material)
{
    const ListShown list = scenario.List();
    const std::optional<TextRun> row = list.Material(material);
    if (!row)
        return std::nullopt;
    for (const TextRun& run : scenario.shown.All("Value"))
        if (run.min.y > row->max.y)
            return ImRect(list.Rect().Min.x, row->max.y, list.Rect().Max.x, run.min.y);
    return std::nullopt;
}

// The columns of `area` holding a pixel near `colour`, as fractions of its width.
std::vector<float> ColumnsWith(const std::vector<Rgba>& pixels, int width, const ImVec4& colour)
{
    std::vector<float> columns;
    for (int x = 0; x < width; ++x)
        for (size_t y = 0; y * size_t(width) + size_t(x) < pixels.size(); ++y)
            if (Near(pixels[y * size_t(width) + size_t(x)], colour, 6)) {
                columns.push_back(float(x) / float(width));
                break;
            }
    return columns;
}

TEST(SampleFigures, OneFarSampleIsTheOnlyOrangeRowAndStandsAtThePlotsEdge)
{
    Headless app;
    Seed(app.screen->database, goldWithOneSlip);
    Seed(app.screen->database, {{7, 3997, 1, "Iron"}, {8, 4000, 1, "Iron"}, {9, 4003, 1, "Iron"}, {10, 8002, 2, "Iron"}});
    Scenario scenario(*app.engine, *app.screen);
    std::vector<std::string> orange, plain;
    std::vector<float> goldBars, goldFar, ironBars;
    bool unitLabel = false;
    int frame = firstInputFrame;
    const auto plotColumns = [&](const std::string& material, const ImVec4& colour) {
        const std::optional<ImRect> plot = PlotOf(scenario, material);
        if (!plot) {
            ADD_FAILURE() << "no plot of " << material << " is shown";
            return std::vector<float>{};
        }
        const SDL_Rect area{int(plot->Min.x), int(plot->Min.y), int(plot->GetWidth()), int(plot->GetHeight())};
        return ColumnsWith(scenario.Area(area), area.w, colour);
    };
    scenario.At(frame, [&] { scenario.Click(scenario.List().Material("Gold")->Centre()); });
    scenario.At(frame += 4, [&] {
        const ImU32 warning = ImGui::ColorConvertFloat4ToU32(warningColour);
        for (const ListShown::SampleRow& row : scenario.List().Samples())
            (row.value.colour == warning ? orange : plain).push_back(row.value.text);
        goldBars = plotColumns("Gold", MaterialTint("Gold"));
        goldFar = plotColumns("Gold", warningColour);
        unitLabel = scenario.shown.Find("unit 2952").has_value();
        scenario.Click(scenario.List().Material("Gold")->Centre());
    });
    scenario.At(frame += 4, [&] { scenario.Click(scenario.List().Material("Iron")->Centre()); });
    scenario.At(frame += 4, [&] { ironBars = plotColumns("Iron", MaterialTint("Iron")); });
    scenario.Play();

    EXPECT_EQ(orange, (std::vector<std::string>{"5420"})) << "only the far sample stands out";
    EXPECT_GE(plain.size(), 3u) << "the exact samples in view are drawn as usual";
    EXPECT_TRUE(unitLabel) << "the unit line stays at Gold's unit, 2952";
    // The window spans Gold's unit 5 % either way: the crowd at 3000 stands 1.6 % above the middle.
    ASSERT_FALSE(goldBars.empty());
    EXPECT_GT(goldBars.front(), 0.6f);
    EXPECT_LT(goldBars.back(), 0.72f) << "the exact samples stand together";
    ASSERT_FALSE(goldFar.empty()) << "the far sample is drawn in the warning colour";
    EXPECT_LT(goldFar.back(), 0.06f) << "2710, 8 % below the unit, stands at the window's left edge";
    // A crowd within 0.1 % of Iron's unit stands as a tight bar in the middle, not across the plot.
    ASSERT_FALSE(ironBars.empty());
    EXPECT_GT(ironBars.front(), 0.45f);
    EXPECT_LT(ironBars.back(), 0.55f) << "a crowd within 0.1 % looks tight";
}

// A unit too wide for its column is shortened honestly, never cut to fewer digits.
TEST(SampleFigures, UnitsTooWideForTheirColumnAreShortenedNotCut)
{
    Headless app;
    Seed(app.screen->database, {{1, 18879006, 1, "Iron"}, {2, 3000, 1, "Gold"}});
    Scenario scenario(*app.engine, *app.screen);
    std::vector<std::string> units;
    std::vector<std::string> cut;
    scenario.At(firstInputFrame, [&] { scenario.Click(scenario.List().Material("Iron")->Centre()); });
    scenario.At(firstInputFrame + 4, [&] {
        const ListShown list = scenario.List();
        const float unitColumn = list.ColumnStarts().at(2);
        const float recordedColumn = list.ColumnStarts().at(3);
        for (const TextRun& run : scenario.shown.Runs()) {
            if (!list.Rect().Contains(run.Centre()) || run.min.x < unitColumn - 1.0f || run.min.x >= recordedColumn)
                continue;
            units.push_back(run.text);
            if (run.max.x > recordedColumn)
                cut.push_back(run.text);
        }
    });
    scenario.Play();
    EXPECT_EQ(std::count(units.begin(), units.end(), "18.9 M"), 2) << "Iron's unit and its sample's, shortened";
    EXPECT_EQ(std::count(units.begin(), units.end(), "3000"), 1) << "a unit that fits stays whole";
    EXPECT_TRUE(cut.empty()) << "no number runs past its column: " << (cut.empty() ? "" : cut.front());
    for (const std::string& u : units)
        EXPECT_FALSE(u.starts_with("1887")) << "a cut figure shows: " << u;
}

} // namespace
