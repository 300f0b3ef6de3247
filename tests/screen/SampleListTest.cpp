// The statistics view's table of learned materials played headless: order, counts, rounded units
// and swatches, opening a material to its samples newest first, recorded times, a long list that
// is clipped and scrolls, and deleting a sample with a second click.
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace minaura;
using namespace minaura::test;

namespace {

struct Seeded {
    uint64_t id;
    int32_t value;
    int32_t quantity;
    const char* material;
};

void Seed(Database& database, const std::vector<Seeded>& samples)
{
    StderrCapture quiet;
    for (const Seeded& s : samples)
        database.AddSample(Database::Sample{s.id, s.value, s.quantity, s.material});
}

int64_t NowSeconds()
{
    SDL_Time now = 0;
    SDL_GetCurrentTime(&now);
    return SDL_NS_TO_SECONDS(now);
}

// An id as GenerateID makes it in the given second.
uint64_t IdAt(int64_t unixSeconds, uint32_t low)
{
    return (uint64_t(unixSeconds) << 32) | low;
}

// The table rows in the toolkit's text capture, "| a | b | c |", as cells; the header row first.
std::vector<std::vector<std::string>> TableRows(const std::string& drawn)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(drawn);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 4 || line.compare(0, 2, "| ") != 0 || line.compare(line.size() - 2, 2, " |") != 0)
            continue;
        std::vector<std::string> cells;
        const std::string inner = line.substr(1, line.size() - 2);
        size_t start = 0;
        for (size_t bar = 0; bar != std::string::npos; start = bar + 1) {
            bar = inner.find('|', start);
            std::string cell = inner.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            const size_t first = cell.find_first_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
        }
        rows.push_back(cells);
    }
    return rows;
}

std::string Describe(const std::vector<std::vector<std::string>>& rows)
{
    std::string text;
    for (const auto& row : rows) {
        for (const std::string& cell : row)
            text += "[" + cell + "] ";
        text += "\n";
    }
    return text;
}

std::optional<SampleList::ShownRow> ShownMaterial(const Minaura& screen, const std::string& name)
{
    for (const SampleList::ShownRow& row : screen.sampleList.Shown())
        if (!row.sample && row.material == name)
            return row;
    return std::nullopt;
}

std::optional<SampleList::ShownRow> ShownSample(const Minaura& screen, uint64_t id)
{
    for (const SampleList::ShownRow& row : screen.sampleList.Shown())
        if (row.sample == id)
            return row;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The materials: sorted by name, with count and rounded unit.

TEST(ProfilesTable, ListsMaterialsByNameWithCountAndRoundedUnit)
{
    Headless app;
    Seed(app.screen->database, {{101, 9000, 3, "Gold"}, {102, 6003, 2, "Gold"}, {103, 5000, 2, "Iron"},
                                   {104, 1000, 1, "apple"}, {105, 4000, 1, "gold"}, {106, 5, 2, "Tin"},
                                   {107, 7, 0, "Lead"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string drawn;
    scenario.At(firstInputFrame, [&] { drawn = scenario.drawn; });
    scenario.Play();

    // Letters compare without case, then bytes; a unit that is not a number shows as "-".
    const std::vector<std::vector<std::string>> expected = {{"Material", "Count", "Unit", "Recorded", ""},
        {"> apple", "1", "1000"}, {"> Gold", "2", "3001"}, {"> gold", "1", "4000"}, {"> Iron", "1", "2500"},
        {"> Lead", "1", "-"}, {"> Tin", "1", "3"}};
    const auto rows = TableRows(drawn);
    EXPECT_EQ(rows, expected) << "drew:\n" << drawn << "\nas cells:\n" << Describe(rows);
    EXPECT_NE(drawn.find("7 samples loaded"), std::string::npos) << "the counts stay under the table:\n" << drawn;
}

TEST(ProfilesTable, EmptyDatabaseInvitesARecordingOrADrop)
{
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string drawn;
    scenario.At(firstInputFrame, [&] { drawn = scenario.drawn; });
    scenario.Play();
    EXPECT_TRUE(TableRows(drawn).empty()) << drawn;
    EXPECT_NE(drawn.find("No samples yet"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("0 samples loaded"), std::string::npos) << drawn;
}

TEST(ProfilesTable, EachRowHasASwatchInItsMaterialsTint)
{
    Headless app;
    const std::vector<std::string> names = {"Gold", "Iron", "Quantanium", "Copper"};
    for (size_t i = 0; i < names.size(); ++i)
        Seed(app.screen->database, {{200 + i, 9000, 3, names[i].c_str()}});
    Scenario scenario(*app.engine, *app.screen);
    std::vector<std::vector<int>> matches; // [row][material]: pixels in the row near that tint
    scenario.At(firstInputFrame + 1, [&] {
        for (const std::string& name : names) {
            const auto row = ShownMaterial(*app.screen, name);
            ASSERT_TRUE(row) << name << " is not shown";
            const int top = static_cast<int>(row->centre.y) - 6;
            const std::vector<Rgba> pixels = scenario.Area(SDL_Rect{0, top, 480, 12});
            ASSERT_EQ(pixels.size(), 480u * 12u) << SDL_GetError();
            std::vector<int> counts;
            for (const std::string& other : names) {
                const ImVec4 tint = MaterialTint(other);
                const Rgba want{int(std::lround(tint.x * 255)), int(std::lround(tint.y * 255)),
                    int(std::lround(tint.z * 255)), 255};
                int n = 0;
                for (const Rgba& p : pixels)
                    n += std::abs(p.r - want.r) <= 3 && std::abs(p.g - want.g) <= 3 && std::abs(p.b - want.b) <= 3;
                counts.push_back(n);
            }
            matches.push_back(counts);
        }
    });
    scenario.Play();

    ASSERT_EQ(matches.size(), names.size());
    for (size_t row = 0; row < names.size(); ++row) {
        EXPECT_GE(matches[row][row], 40) << "the " << names[row] << " row should show a swatch in its tint";
        for (size_t other = 0; other < names.size(); ++other) {
            if (other == row)
                continue;
            EXPECT_LT(matches[row][other], 5) << "the " << names[row] << " row shows the tint of " << names[other];
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A material opened to its samples.

TEST(ProfilesTable, OpensToItsSamplesNewestFirstAndCloses)
{
    Headless app;
    const int64_t now = NowSeconds();
    const uint64_t lastYear = IdAt(now - 400 * 24 * 3600, 5);
    const uint64_t minuteAgo = IdAt(now - 60, 7);
    const uint64_t secondsAgo = IdAt(now - 30, 9);
    const uint64_t handWritten = 0x1a;
    Seed(app.screen->database, {{lastYear, 9000, 3, "Gold"}, {minuteAgo, 6003, 2, "Gold"},
                                   {handWritten, 2999, 1, "Gold"}, {secondsAgo, 12010, 4, "Gold"},
                                   {IdAt(now, 1), 5000, 2, "Iron"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string opened, closed;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Click(ShownMaterial(*app.screen, "Gold")->centre); });
    scenario.At(frame += 4, [&] {
        opened = scenario.drawn;
        scenario.Click(ShownMaterial(*app.screen, "Gold")->centre);
    });
    scenario.At(frame += 4, [&] { closed = scenario.drawn; });
    scenario.Play();

    const auto row = [](uint64_t id, const char* value, const char* quantity, const char* unit) {
        return std::vector<std::string>{value, quantity, unit, SampleList::RecordedTime(id), "[ X ]"};
    };
    const std::vector<std::vector<std::string>> expected = {{"Material", "Count", "Unit", "Recorded", ""},
        {"> Gold", "4", "3001"}, row(secondsAgo, "12010", "4x", "3002.5"), row(minuteAgo, "6003", "2x", "3001.5"),
        row(lastYear, "9000", "3x", "3000"), row(handWritten, "2999", "1x", "2999"), {"> Iron", "1", "2500"}};
    const auto rows = TableRows(opened);
    EXPECT_EQ(rows, expected) << "drew:\n" << opened << "\nas cells:\n" << Describe(rows);
    EXPECT_EQ(SampleList::RecordedTime(handWritten), "") << "a hand-written id has no recording time";

    const std::vector<std::vector<std::string>> closedRows = {
        {"Material", "Count", "Unit", "Recorded", ""}, {"> Gold", "4", "3001"}, {"> Iron", "1", "2500"}};
    EXPECT_EQ(TableRows(closed), closedRows) << "a second click closes the material again:\n" << closed;
}

struct TimeCase {
    const char* name;
    std::optional<uint64_t> id; // otherwise made from `second`, or from `secondsFromNow`
    int64_t second;
    int64_t secondsFromNow;
    const char* pattern; // regular expression for the whole text; "" when no time is shown
};
void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.name; }

class RecordedTime : public testing::TestWithParam<TimeCase> {};

TEST_P(RecordedTime, ShowsTheRecordingTimeOfPlausibleIdsOnly)
{
    const TimeCase& c = GetParam();
    const uint64_t id = c.id ? *c.id : IdAt(c.second != 0 ? c.second : NowSeconds() + c.secondsFromNow, 0x89abcdef);
    const std::string shown = SampleList::RecordedTime(id);
    if (c.pattern[0] == '\0')
        EXPECT_EQ(shown, "") << "id " << Hex(id);
    else
        EXPECT_TRUE(std::regex_match(shown, std::regex(c.pattern))) << "id " << Hex(id) << " shows \"" << shown << "\"";
}

// 1591012800 is 2020-06-01 12:00 UTC; 999999999 the second before 2001-09-09 01:46:40 UTC.
INSTANTIATE_TEST_SUITE_P(SampleList, RecordedTime,
    testing::Values(
        TimeCase{"JustMadeShowsDayAndTime", std::nullopt, 0, 0, "[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]"},
        TimeCase{"AnHourAheadStillShown", std::nullopt, 0, 3600, "[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]"},
        TimeCase{"EarlierYearShowsTheDate", std::nullopt, 1591012800, 0, "2020-06-0[12]"},
        TimeCase{"TwoDaysAheadIsNoTime", std::nullopt, 0, 2 * 24 * 3600, ""},
        TimeCase{"BeforeTheFirstPlausibleSecond", std::nullopt, 999999999, 0, ""},
        TimeCase{"HandWrittenSmallId", 0x1a, 0, 0, ""}, TimeCase{"IdZero", 0, 0, 0, ""},
        TimeCase{"AllBitsSet", UINT64_MAX, 0, 0, ""}),
    [](const testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Ten thousand samples: only the rows in view are drawn, and the list scrolls.

TEST(ProfilesTable, LongListDrawsOnlyTheRowsInViewAndScrolls)
{
    Headless app;
    const int64_t now = NowSeconds();
    constexpr int count = 10000;
    {
        StderrCapture quiet;
        for (int i = 0; i < count; ++i)
            app.screen->database.AddSample(Database::Sample{IdAt(now - 2 * count + i, uint32_t(i)), 3000 + i % 7, 1, "Gold"});
    }
    const uint64_t newest = IdAt(now - count - 1, count - 1);
    Scenario scenario(*app.engine, *app.screen);
    // The oldest sample in view; the rows drawn before it are in view or measured by the clipper.
    const auto oldestShown = [&]() {
        std::optional<uint64_t> oldest;
        for (const SampleList::ShownRow& row : app.screen->sampleList.Shown())
            if (row.sample && (!oldest || *row.sample < *oldest))
                oldest = row.sample;
        return oldest;
    };
    size_t shownOpen = 0;
    std::optional<uint64_t> firstSample, oldestBefore, oldestAfter;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Click(ShownMaterial(*app.screen, "Gold")->centre); });
    scenario.At(frame += 4, [&] {
        const auto& shown = app.screen->sampleList.Shown();
        shownOpen = shown.size();
        firstSample = shown.at(1).sample;
        oldestBefore = oldestShown();
        scenario.Wheel(shown.at(1).deleteButton, -20.0f);
    });
    scenario.At(frame += 6, [&] { oldestAfter = oldestShown(); });
    scenario.Play();

    EXPECT_GT(shownOpen, 5u) << "the opened material should show some samples";
    EXPECT_LT(shownOpen, 60u) << "only the rows in view should be drawn, not all " << count;
    EXPECT_EQ(firstSample, newest) << "the newest sample comes first";
    ASSERT_TRUE(oldestBefore && oldestAfter);
    EXPECT_LT(*oldestAfter, *oldestBefore) << "turning the wheel over the list should bring older samples into view";
    EXPECT_LT(app.screen->sampleList.Shown().size(), 60u) << "scrolled, still only the rows in view are drawn";
}

// ---------------------------------------------------------------------------------------------
// Deleting: one click on a sample's button deletes it; undo takes it back.

TEST(DeleteButton, DeletesOnOneClickAndSaves)
{
    Headless app;
    const int64_t now = NowSeconds();
    const Database::Sample a{IdAt(now - 20, 1), 9000, 3, "Gold"};
    const Database::Sample b{IdAt(now - 10, 2), 6000, 2, "Gold"};
    const Database::Sample c{IdAt(now - 5, 3), 5000, 2, "Iron"};
    {
        StderrCapture quiet;
        for (const Database::Sample& s : {a, b, c})
            app.screen->database.AddSample(s);
        ASSERT_TRUE(app.screen->database.WriteToUserStorage());
    }
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    std::string drawnAfter;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Click(ShownMaterial(*app.screen, "Gold")->centre); });
    scenario.At(frame += 4, [&] { scenario.Click(ShownSample(*app.screen, b.id)->deleteButton); });
    scenario.At(frame += 4, [&] { drawnAfter = scenario.drawn; });
    scenario.Play();

    EXPECT_EQ(err.Text(), SampleLine("Deleted sample: ", b));
    const Database& database = app.screen->database;
    EXPECT_TRUE(database.samples.contains(a.id)) << "only the clicked sample goes";
    EXPECT_FALSE(database.samples.contains(b.id));
    EXPECT_EQ(database.profiles.at("Gold").count, 1) << "the profile follows at once";
    EXPECT_NE(drawnAfter.find("> Gold | 1 | 3000"), std::string::npos) << drawnAfter;
    EXPECT_NE(drawnAfter.find("Deleted 2x Gold (6000), " + std::string(commandKeyName) + "+Z undoes"), std::string::npos)
        << drawnAfter;
    EXPECT_NE(drawnAfter.find("2 samples loaded"), std::string::npos) << drawnAfter;
    EXPECT_NE(drawnAfter.find("2750 mean scan value"), std::string::npos) << "the mean follows at once:\n" << drawnAfter;

    const std::string saved = ReadFile(app.storage.DataFile());
    EXPECT_EQ(saved.find(Hex(b.id) + " "), std::string::npos) << "the deletion is saved; file holds:\n" << saved;
    EXPECT_NE(saved.find(Hex(a.id) + " 9000 3 Gold\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find(Hex(c.id) + " 5000 2 Iron\n"), std::string::npos) << saved;
}

// The rows below move up into the place of a deleted one, so the second click of a double click
// would land on the next sample's button; it deletes one sample, not two.
TEST(DeleteButton, DoubleClickDeletesOneSample)
{
    Headless app;
    const int64_t now = NowSeconds();
    const Database::Sample newer{IdAt(now - 10, 1), 9000, 3, "Gold"};
    const Database::Sample older{IdAt(now - 20, 2), 6000, 2, "Gold"};
    {
        StderrCapture quiet;
        app.screen->database.AddSample(newer);
        app.screen->database.AddSample(older);
    }
    Scenario scenario(*app.engine, *app.screen);
    StderrCapture err;
    ImVec2 button;
    bool olderMovedUp = false;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Click(ShownMaterial(*app.screen, "Gold")->centre); });
    scenario.At(frame += 4, [&] {
        button = ShownSample(*app.screen, newer.id)->deleteButton;
        scenario.Click(button);
    });
    scenario.At(frame += 4, [&] {
        const auto moved = ShownSample(*app.screen, older.id);
        olderMovedUp = moved && moved->deleteButton.y == button.y;
        scenario.Click(button);
    });
    scenario.Play();

    EXPECT_TRUE(olderMovedUp) << "the older sample's button should stand where the deleted one was";
    EXPECT_EQ(err.Text(), SampleLine("Deleted sample: ", newer));
    EXPECT_TRUE(app.screen->database.samples.contains(older.id)) << "the double click's second click must not delete";
}

TEST(DeleteButton, DeletingTheLastSampleOfAMaterialRemovesItsRow)
{
    Headless app;
    const Database::Sample only{IdAt(NowSeconds(), 4), 5000, 2, "Iron"};
    Seed(app.screen->database, {{only.id, only.value, only.quantity, "Iron"}, {77, 9000, 3, "Gold"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    std::string drawnAfter;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Click(ShownMaterial(*app.screen, "Iron")->centre); });
    scenario.At(frame += 4, [&] { scenario.Click(ShownSample(*app.screen, only.id)->deleteButton); });
    scenario.At(frame += 4, [&] { drawnAfter = scenario.drawn; });
    scenario.Play();

    EXPECT_FALSE(app.screen->database.profiles.contains("Iron"));
    const std::vector<std::vector<std::string>> expected = {
        {"Material", "Count", "Unit", "Recorded", ""}, {"> Gold", "1", "3000"}};
    EXPECT_EQ(TableRows(drawnAfter), expected) << drawnAfter;
}

} // namespace
