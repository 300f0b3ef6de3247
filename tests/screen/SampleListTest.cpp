// The statistics view's table of learned materials played headless: order, counts, rounded units
// and swatches, opening a material to its samples newest first, recorded times, a long list that
// is clipped and scrolls, and deleting a sample with a second click.
#include "screen/Palette.h"
#include "support/Patterns.h"
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace minaura;
using namespace minaura::test;

namespace {

using Seeded = Database::Sample;

// SDL reports the time as nanoseconds since the Unix epoch, and the macro divides that down to
// whole seconds, dropping the fraction. Whole seconds are what IdAt puts into an id, so tests can
// make ids a chosen number of seconds old by subtracting from this value.
int64_t NowSeconds()
{
    SDL_Time now = 0;
    SDL_GetCurrentTime(&now);
    return SDL_NS_TO_SECONDS(now);
}

// An id as GenerateID makes it in the given second.
uint64_t IdAt(int64_t unixSeconds, uint32_t low)
{
    // The second fills the upper 32 bits and `low` the lower ones, so ids compare by time first
    // and `low` only tells apart ids of the same second. IdAt(1, 5) is 0x100000005. The cast comes
    // before the shift so the shift is done on an unsigned 64-bit value.
    return (uint64_t(unixSeconds) << 32) | low;
}

// The table's columns: material or value, count or quantity, unit, recorded, delete.
constexpr size_t tableColumns = 5;

// The table rows in the toolkit's text capture, "| a | b | c |", as cells; the header row first. An
// opened material's name field and its delete button read "{ Gold }", "[ X ]".
std::vector<std::vector<std::string>> TableRows(const std::string& drawn)
{
    // Reads the capture line by line, keeps the lines framed by bars, splits each at its inner
    // bars and trims the cells. An empty result means no table was drawn at all, since even an
    // empty table would give its header row.
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(drawn);
    std::string line;
    while (std::getline(lines, line)) {
        // The length test comes first because the opening "| " and the closing " |" could share
        // their space in a line as short as "| |". Lines of other text, such as the counts under
        // the table, are passed over here.
        if (line.size() < 4 || line.compare(0, 2, "| ") != 0 || line.compare(line.size() - 2, 2, " |") != 0)
            continue;
        std::vector<std::string> cells;
        // Only the outer bars go; the spaces stay for the trimming below. "| a | b |" becomes " a
        // | b ", which the loop splits into " a " and " b ".
        const std::string inner = line.substr(1, line.size() - 2);
        size_t start = 0;
        // `bar` starts at 0 merely to enter the loop. When no further bar is found the rest of the
        // line is the last cell and `bar` is npos; the step then wraps `start` round to 0, which
        // does not matter because the condition ends the loop before `start` is used again.
        for (size_t bar = 0; bar != std::string::npos; start = bar + 1) {
            bar = inner.find('|', start);
            std::string cell = inner.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            // A cell of nothing but spaces has no first character to keep and becomes "". It is
            // still added, so the cells after it keep their column positions.
            const size_t first = cell.find_first_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
        }
        // The rows of a plot hold no text, and the capture runs their empty cells into the row
        // after them.
        if (cells.size() > tableColumns)
            while (!cells.empty() && cells.front().empty())
                cells.erase(cells.begin());
        rows.push_back(cells);
    }
    return rows;
}

// Puts each cell in brackets for failure messages, so blank cells and a wrong number of cells can
// be seen, which the raw capture hides.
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

// The middle of the material's row in the frame presented last, where a click opens or closes it.
ImVec2 MaterialRow(const Scenario& scenario, const std::string& name)
{
    // The row is looked up in the frame presented last, so call this inside a step and not while
    // the steps are being queued. A missing row is recorded as a failure and a point outside the
    // window is returned: the function returns a value, so it cannot use ASSERT, and the rest of
    // the script still runs.
    const std::optional<TextRun> row = scenario.List().Material(name);
    if (!row) {
        ADD_FAILURE() << "no row of " << name << " is shown";
        return ImVec2(-1.0f, -1.0f);
    }
    return row->Centre();
}

// The delete button on the row of the sample whose value reads `value`.
ImVec2 DeleteButton(const Scenario& scenario, int32_t value)
{
    // The sample is found by the text of its value alone. The values of the samples in view
    // therefore have to differ, and the value must be drawn whole, for the lookup to reach the
    // right row.
    const std::optional<ListShown::SampleRow> row = scenario.List().Sample(std::to_string(value));
    if (!row) {
        ADD_FAILURE() << "no sample row reads " << value;
        return ImVec2(-1.0f, -1.0f);
    }
    return row->deleteButton.Centre();
}

// ---------------------------------------------------------------------------------------------
// The materials: sorted by name, with count and rounded unit.

TEST(ProfilesTable, ListsMaterialsByNameWithCountAndRoundedUnit)
{
    // Gold's samples have the units 9000 / 3 = 3000 and 6003 / 2 = 3001.5, whose mean 3000.75
    // shows as 3001. Tin's 5 / 2 = 2.5 rounds up to 3, and Lead's quantity of 0 gives no finite
    // unit. "Gold" and "gold" stay two materials.
    Headless app;
    Seed(app.screen->database, {{101, 9000, 3, "Gold"}, {102, 6003, 2, "Gold"}, {103, 5000, 2, "Iron"},
                                   {104, 1000, 1, "apple"}, {105, 4000, 1, "gold"}, {106, 5, 2, "Tin"},
                                   {107, 7, 0, "Lead"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string drawn;
    // At only queues the step and Play runs the frames, so `drawn` is filled once Play has
    // returned. Everything a step captures by reference has to live until then.
    scenario.At(firstInputFrame, [&] { drawn = scenario.drawn; });
    scenario.Play();

    // Letters compare without case, then bytes; a unit that is not a number shows as "-".
    const std::vector<std::vector<std::string>> expected = {{"Material", "Count", "Unit", "", ""},
        {"> apple", "1", "1000"}, {"> Gold", "2", "3001"}, {"> gold", "1", "4000"}, {"> Iron", "1", "2500"},
        {"> Lead", "1", "-"}, {"> Tin", "1", "3"}};
    const auto rows = TableRows(drawn);
    EXPECT_EQ(rows, expected) << "drew:\n" << drawn << "\nas cells:\n" << Describe(rows);
    EXPECT_NE(drawn.find("7 samples loaded"), std::string::npos) << "the counts stay under the table:\n" << drawn;
}

TEST(ProfilesTable, EmptyDatabaseInvitesARecordingOrADrop)
{
    // With no samples the table is left out altogether, header included, which is why the parsed
    // rows must be empty and not just one row long.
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
    // Every sample has the same value and quantity, so the rows differ only in name and tint. Each
    // row is compared with the tints of all four materials: it has to show its own and none of the
    // others, which also catches two materials getting colours too alike to tell apart.
    Headless app;
    const std::vector<std::string> names = {"Gold", "Iron", "Quantanium", "Copper"};
    for (size_t i = 0; i < names.size(); ++i)
        Seed(app.screen->database, {{200 + i, 9000, 3, names[i].c_str()}});
    Scenario scenario(*app.engine, *app.screen);
    std::vector<std::vector<int>> matches; // [row][material]: pixels in the row near that tint
    scenario.At(firstInputFrame + 1, [&] {
        for (const std::string& name : names) {
            const auto row = scenario.List().Material(name);
            ASSERT_TRUE(row) << name << " is not shown";
            // A band 12 pixels high around the middle of the row's text stays clear of the
            // neighbouring rows, whose swatches would otherwise be counted too.
            const int top = static_cast<int>(row->Centre().y) - 6;
            const std::vector<Rgba> pixels = scenario.Area(SDL_Rect{0, top, 480, 12});
            ASSERT_EQ(pixels.size(), 480u * 12u) << SDL_GetError();
            std::vector<int> counts;
            for (const std::string& other : names) {
                const ImVec4 tint = MaterialTint(other);
                const Rgba want{int(std::lround(tint.x * 255)), int(std::lround(tint.y * 255)),
                    int(std::lround(tint.z * 255)), 255};
                // Counts the pixels whose red, green and blue each lie within 3 of the tint, each
                // true comparison adding 1. Alpha takes no part.
                int n = 0;
                for (const Rgba& p : pixels)
                    n += std::abs(p.r - want.r) <= 3 && std::abs(p.g - want.g) <= 3 && std::abs(p.b - want.b) <= 3;
                counts.push_back(n);
            }
            matches.push_back(counts);
        }
    });
    scenario.Play();

    // The ASSERTs inside the step leave only the step, not the test. If one of them fails,
    // `matches` stays short, and this check stops the loops below from indexing past its end.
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
    // The samples are seeded out of order so that the expected order can only come from sorting.
    // 400 days is longer than a leap year, so that sample falls in an earlier calendar year
    // whatever today's date is. The id 0x1a has an empty upper half and so carries no recording
    // second.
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
    scenario.At(frame, [&] { scenario.Click(MaterialRow(scenario, "Gold")); });
    // `frame += 4` is worked out while the steps are queued, so the three steps stand at the first
    // input frame, 4 and 8 frames after it. The gap gives the click time to take effect before the
    // capture is read.
    scenario.At(frame += 4, [&] {
        opened = scenario.drawn;
        scenario.Click(MaterialRow(scenario, "Gold"));
    });
    scenario.At(frame += 4, [&] { closed = scenario.drawn; });
    scenario.Play();

    // The expected times come from the same RecordedTime the list uses, so this test checks which
    // time stands in which row and not how a time is written; the RecordedTime cases below check
    // that.
    const SampleList::Clock clock = SampleList::Clock::Now();
    const auto row = [&clock](uint64_t id, const char* value, const char* quantity, const char* unit) {
        return std::vector<std::string>{value, quantity, unit, SampleList::RecordedTime(id, clock), "[ X ]"};
    };
    // Gold's mean unit is (3000 + 3001.5 + 2999 + 3002.5) / 4 = 3000.75, shown as 3001, while the
    // sample rows show their units unrounded. Iron's sample must not appear, since only the
    // clicked material opens.
    const std::vector<std::vector<std::string>> expected = {{"Material", "Count", "Unit", "", ""},
        {"> Gold", "4", "3001"}, {"{ Gold }", "[ X ]"}, {"Value", "Quantity", "Unit", "Recorded"}, row(secondsAgo, "12010", "4x", "3002.5"), row(minuteAgo, "6003", "2x", "3001.5"),
        row(lastYear, "9000", "3x", "3000"), row(handWritten, "2999", "1x", "2999"), {"> Iron", "1", "2500"}};
    const auto rows = TableRows(opened);
    EXPECT_EQ(rows, expected) << "drew:\n" << opened << "\nas cells:\n" << Describe(rows);
    EXPECT_EQ(SampleList::RecordedTime(handWritten, clock), "") << "a hand-written id has no recording time";

    const std::vector<std::vector<std::string>> closedRows = {
        {"Material", "Count", "Unit", "", ""}, {"> Gold", "4", "3001"}, {"> Iron", "1", "2500"}};
    EXPECT_EQ(TableRows(closed), closedRows) << "a second click closes the material again:\n" << closed;
}

// One case of RecordedTime. A given `id` wins over the two times; otherwise a `second` other than
// 0 is used as it stands, and a `second` of 0 means now plus `secondsFromNow`. Unix second 0 can
// therefore be asked for only through `id`.
struct TimeCase {
    const char* name;
    std::optional<uint64_t> id; // otherwise made from `second`, or from `secondsFromNow`
    int64_t second;
    int64_t secondsFromNow;
    const char* pattern; // regular expression for the whole text; "" when no time is shown
};
// GoogleTest finds this overload by argument lookup and prints the case's name in its messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.name; }

class RecordedTime : public testing::TestWithParam<TimeCase> {};

TEST_P(RecordedTime, ShowsTheRecordingTimeOfPlausibleIdsOnly)
{
    const TimeCase& c = GetParam();
    // `c.id` asks whether an id was given, not whether it is nonzero, so the case with id 0 really
    // passes 0. Times relative to now are worked out here, when the test runs, because the cases
    // themselves are built at program start and could be stale by then.
    const uint64_t id = c.id ? *c.id : IdAt(c.second != 0 ? c.second : NowSeconds() + c.secondsFromNow, 0x89abcdef);
    const std::string shown = SampleList::RecordedTime(id, SampleList::Clock::Now());
    // "" has to be compared for equality: it stands for no time shown, and a failure then prints
    // the text that appeared instead.
    if (c.pattern[0] == '\0')
        EXPECT_EQ(shown, "") << "id " << Hex(id);
    else
        EXPECT_TRUE(test::MatchesWhole(shown, c.pattern)) << "id " << Hex(id) << " shows \"" << shown << "\"";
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
    // The ids run from 20000 to 10001 seconds ago, one second apart, so all are plausible past
    // times and the last one added, with the value 12999, is the newest.
    Headless app;
    const int64_t now = NowSeconds();
    constexpr int count = 10000;
    // Each sample a value of its own, larger the newer it is, so a row's value tells which it is.
    {
        // The capture lasts only to the end of this block. It keeps whatever adding ten thousand
        // samples prints out of the test's own output, and leaves stderr alone while the scenario
        // plays.
        StderrCapture quiet;
        for (int i = 0; i < count; ++i)
            app.screen->database.AddSample(Database::Sample{IdAt(now - 2 * count + i, uint32_t(i)), 3000 + i, 1, "Gold"});
    }
    const std::string newest = std::to_string(3000 + count - 1);
    Scenario scenario(*app.engine, *app.screen);
    // The oldest sample in view: the one with the smallest value.
    const auto oldestShown = [&]() {
        // INT32_MAX stands in until a first row is seen, so that row's value wins the comparison.
        // With no sample row in view the result stays empty, which the ASSERT after Play catches
        // before it is read.
        std::optional<int> oldest;
        for (const ListShown::SampleRow& row : scenario.List().Samples())
            oldest = std::min(oldest.value_or(INT32_MAX), std::stoi(row.value.text));
        return oldest;
    };
    size_t shownOpen = 0;
    std::optional<std::string> firstSample;
    std::optional<int> oldestBefore, oldestAfter;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Click(MaterialRow(scenario, "Gold")); });
    scenario.At(frame += 4, [&] {
        const auto shown = scenario.List().Samples();
        shownOpen = shown.size();
        ASSERT_FALSE(shown.empty()) << "the opened material should show some samples";
        firstSample = shown.front().value.text;
        oldestBefore = oldestShown();
        // The pointer goes to a sample row, inside the list, because the wheel scrolls what lies
        // under it. Negative turns move towards the end of the list, where the older samples are.
        scenario.Wheel(shown.front().deleteButton.Centre(), -20.0f);
    });
    scenario.At(frame += 6, [&] { oldestAfter = oldestShown(); });
    scenario.Play();

    // The lower bound shows that the material opened at all, the upper one that rows outside the
    // view were skipped. The exact number depends on the window and row height, so it is left
    // open.
    EXPECT_GT(shownOpen, 3u) << "the opened material should show some samples";
    EXPECT_LT(shownOpen, 60u) << "only the rows in view should be drawn, not all " << count;
    EXPECT_EQ(firstSample, newest) << "the newest sample comes first";
    ASSERT_TRUE(oldestBefore && oldestAfter);
    EXPECT_LT(*oldestAfter, *oldestBefore) << "turning the wheel over the list should bring older samples into view";
    // Asked after Play, so this looks at the last frame presented, which is the scrolled one.
    EXPECT_LT(scenario.List().Samples().size(), 60u) << "scrolled, still only the rows in view are drawn";
}

// ---------------------------------------------------------------------------------------------
// Deleting: one click on a sample's button deletes it; undo takes it back.

TEST(DeleteButton, DeletesOnOneClickAndSaves)
{
    // The two Gold samples share the unit 3000, so deleting one leaves Gold's unit unchanged and
    // the count must show the change. Iron's sample is there to show that other materials stay
    // untouched.
    Headless app;
    const int64_t now = NowSeconds();
    const Database::Sample a{IdAt(now - 20, 1), 9000, 3, "Gold"};
    const Database::Sample b{IdAt(now - 10, 2), 6000, 2, "Gold"};
    const Database::Sample c{IdAt(now - 5, 3), 5000, 2, "Iron"};
    {
        StderrCapture quiet;
        for (const Database::Sample& s : {a, b, c})
            app.screen->database.AddSample(s);
        // The file has to hold all three samples before the click. Only then does the missing line
        // at the end show that the deletion was written, and not that the sample had never been
        // saved.
        ASSERT_TRUE(app.screen->database.WriteToUserStorage());
    }
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    // Starts after the samples were added and saved, so it holds only what the scenario prints.
    // The text is compared as a whole below: a second deletion or any other message would fail the
    // test.
    StderrCapture err;
    std::string drawnAfter;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Click(MaterialRow(scenario, "Gold")); });
    scenario.At(frame += 4, [&] { scenario.Click(DeleteButton(scenario, b.value)); });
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
    // The mean is taken over the units of the samples left: (3000 + 2500) / 2 = 2750. With the
    // deleted sample still counted it would be 8500 / 3, about 2833.
    EXPECT_NE(drawnAfter.find("2750 mean scan value"), std::string::npos) << "the mean follows at once:\n" << drawnAfter;

    const std::string saved = ReadFile(app.storage.DataFile());
    // The space after the id makes the search match a whole first field of a line and not the
    // beginning of a longer number.
    EXPECT_EQ(saved.find(Hex(b.id) + " "), std::string::npos) << "the deletion is saved; file holds:\n" << saved;
    EXPECT_NE(saved.find(Hex(a.id) + " 9000 3 Gold\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find(Hex(c.id) + " 5000 2 Iron\n"), std::string::npos) << saved;
}

// The rows below move up into the place of a deleted one, so the second click of a double click
// would land on the next sample's button; it deletes one sample, not two.
TEST(DeleteButton, DoubleClickDeletesOneSample)
{
    // The newer sample stands first, so deleting it brings the older one up to the same place on
    // the screen. That is what gives the second click something to hit.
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
    scenario.At(frame, [&] { scenario.Click(MaterialRow(scenario, "Gold")); });
    scenario.At(frame += 4, [&] {
        button = DeleteButton(scenario, newer.value);
        scenario.Click(button);
    });
    // Confirms that the older sample's button now lies under the pointer, within half a pixel,
    // before clicking the same point again. Without this the test would also pass if the second
    // click had landed on nothing.
    scenario.At(frame += 4, [&] {
        const auto moved = scenario.List().Sample(std::to_string(older.value));
        olderMovedUp = moved && std::fabs(moved->deleteButton.Centre().y - button.y) < 0.5f;
        scenario.Click(button);
    });
    scenario.Play();

    EXPECT_TRUE(olderMovedUp) << "the older sample's button should stand where the deleted one was";
    // The whole output must be the one line for the newer sample, so a deletion of the older one
    // would show here too.
    EXPECT_EQ(err.Text(), SampleLine("Deleted sample: ", newer));
    EXPECT_TRUE(app.screen->database.samples.contains(older.id)) << "the double click's second click must not delete";
}

TEST(DeleteButton, DeletingTheLastSampleOfAMaterialRemovesItsRow)
{
    // Iron is left without samples while it stands open. Its profile has to go, and with it the
    // row, the name field and the sample labels, so the table ends up with the header and Gold
    // alone.
    Headless app;
    const Database::Sample only{IdAt(NowSeconds(), 4), 5000, 2, "Iron"};
    Seed(app.screen->database, {{only.id, only.value, only.quantity, "Iron"}, {77, 9000, 3, "Gold"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    std::string drawnAfter;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Click(MaterialRow(scenario, "Iron")); });
    scenario.At(frame += 4, [&] { scenario.Click(DeleteButton(scenario, only.value)); });
    scenario.At(frame += 4, [&] { drawnAfter = scenario.drawn; });
    scenario.Play();

    EXPECT_FALSE(app.screen->database.profiles.contains("Iron"));
    const std::vector<std::vector<std::string>> expected = {
        {"Material", "Count", "Unit", "", ""}, {"> Gold", "1", "3000"}};
    EXPECT_EQ(TableRows(drawnAfter), expected) << drawnAfter;
}

// ---------------------------------------------------------------------------------------------
// A table that holds still, sorts by its headers, keeps the opened material in view, and marks
// samples far from their material's unit.

// Samples of one material, one a second apart and all at `unit`, the newest `now`.
std::vector<Seeded> Many(const char* material, int count, int32_t unit, int64_t now, uint32_t low)
{
    // The quantity runs 1, 2, 3 and round again, and the value grows with it, so every sample's
    // unit is `unit`: with 3000, sample 4 gets quantity 2 and value 6000. The last sample gets the
    // second now - 1, so an id made for `now` is newer than all of these.
    std::vector<Seeded> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(Seeded{IdAt(now - count + i, low + uint32_t(i)), unit * (1 + i % 3), 1 + i % 3, material});
    return samples;
}

// Where the header row stands.
float HeaderCentreY(const Scenario& scenario)
{
    // front() on an empty header would be undefined, so a table that was not drawn is reported
    // first and a position above the window returned.
    const ListShown list = scenario.List();
    if (!list.Drawn()) {
        ADD_FAILURE() << "the table's headers are not shown";
        return -1.0f;
    }
    return list.Header().front().Centre().y;
}

TEST(ProfilesTable, ColumnsHoldStillWhenARowOpensTheScrollbarComesAndTheListScrolls)
{
    // Measures the column starts three times, with the list closed, opened and scrolled, and
    // compares them exactly. A shift of even a fraction of a pixel when the scrollbar appears
    // would count as movement.
    Headless app;
    const int64_t now = NowSeconds();
    Seed(app.screen->database, Many("Gold", 200, 3000, now, 0));
    Seed(app.screen->database, {{IdAt(now, 900), 5000, 2, "Iron"}, {IdAt(now, 901), 1000, 1, "apple"}});
    Scenario scenario(*app.engine, *app.screen);
    std::vector<float> closed, opened, scrolled;
    float deleteOpened = 0.0f, deleteScrolled = 0.0f;
    size_t shownOpened = 0;
    int frame = firstInputFrame;
    scenario.At(frame, [&] {
        closed = scenario.List().ColumnStarts();
        scenario.Click(MaterialRow(scenario, "Gold"));
    });
    scenario.At(frame += 4, [&] {
        const ListShown list = scenario.List();
        opened = list.ColumnStarts();
        shownOpened = list.Materials().size() + list.Samples().size();
        // Keeps the position of the last sample row in view. It stays 0 if there is none, and the
        // check that `deleteOpened` is above 0 then fails, so two missing buttons cannot pass as
        // equal.
        for (const ListShown::SampleRow& row : list.Samples())
            deleteOpened = row.deleteButton.Centre().x;
        scenario.Wheel(MaterialRow(scenario, "Gold"), -5.0f);
    });
    scenario.At(frame += 6, [&] {
        const ListShown list = scenario.List();
        scrolled = list.ColumnStarts();
        for (const ListShown::SampleRow& row : list.Samples())
            deleteScrolled = row.deleteButton.Centre().x;
    });
    scenario.Play();

    EXPECT_LT(shownOpened, 100u) << "200 samples should not fit the view, so the scrollbar shows";
    // The sizes are asserted before the loop because it indexes all three lists up to
    // tableColumns.
    ASSERT_EQ(closed.size(), tableColumns) << "the columns should have been drawn";
    ASSERT_EQ(opened.size(), tableColumns);
    ASSERT_EQ(scrolled.size(), tableColumns);
    EXPECT_GT(closed[1], closed[0]) << "the columns should have been drawn";
    for (size_t c = 0; c < tableColumns; ++c) {
        EXPECT_EQ(closed[c], opened[c]) << "column " << c << " moved when a material opened";
        EXPECT_EQ(opened[c], scrolled[c]) << "column " << c << " moved while the list scrolled";
    }
    EXPECT_GT(deleteOpened, 0.0f);
    EXPECT_EQ(deleteOpened, deleteScrolled) << "the delete buttons stay in their column";
}

TEST(ProfilesTable, SamplesWithoutARecordedTimeComeAfterTheDatedOnes)
{
    // The upper half of farFuture is 0xffffffff, a second in the year 2106. As a number it is the
    // largest id here, so sorting by id alone would put it first; the expected order puts it after
    // both dated samples, yet before the smaller handWritten.
    Headless app;
    const int64_t now = NowSeconds();
    const uint64_t older = IdAt(now - 60, 1), newer = IdAt(now - 30, 2);
    const uint64_t farFuture = 0xffffffff00000001ull, handWritten = 0x1a;
    Seed(app.screen->database, {{handWritten, 3000, 1, "Gold"}, {older, 6000, 2, "Gold"}, {farFuture, 9000, 3, "Gold"},
                                   {newer, 12000, 4, "Gold"}});
    Scenario scenario(*app.engine, *app.screen);
    // Each value once, so the value tells the sample.
    const std::map<std::string, uint64_t> ids = {{"3000", handWritten}, {"6000", older}, {"9000", farFuture}, {"12000", newer}};
    std::vector<uint64_t> order;
    scenario.At(firstInputFrame, [&] { scenario.Click(MaterialRow(scenario, "Gold")); });
    scenario.At(firstInputFrame + 4, [&] {
        // A value that belongs to no seeded sample is recorded as 0, an id not in use here, so the
        // comparison fails and at() does not throw.
        for (const ListShown::SampleRow& row : scenario.List().Samples())
            order.push_back(ids.contains(row.value.text) ? ids.at(row.value.text) : 0);
    });
    scenario.Play();
    EXPECT_EQ(order, (std::vector<uint64_t>{newer, older, farFuture, handWritten}))
        << "dated samples newest first, then the ones whose id carries no plausible time";
}

TEST(ProfilesTable, HeadersSortByNameCountAndUnit)
{
    Headless app;
    Seed(app.screen->database, {{1, 1000, 1, "apple"}, {2, 3000, 1, "Gold"}, {3, 6000, 2, "Gold"},
                                   {4, 9000, 3, "Gold"}, {5, 2000, 1, "Iron"}, {6, 4000, 2, "Iron"}});
    Scenario scenario(*app.engine, *app.screen);
    const auto names = [&] { return scenario.List().MaterialNames(); };
    // Aims 8 pixels inside the column, level with the header text. The starts are read anew at
    // each call, so the lambda belongs inside a step; a column that was not drawn gives a point
    // outside the window.
    const auto header = [&](int column) {
        const std::vector<float> starts = scenario.List().ColumnStarts();
        return ImVec2(size_t(column) < starts.size() ? starts[size_t(column)] + 8.0f : -1.0f, HeaderCentreY(scenario));
    };
    // A header takes a click once the mouse rests on it, as a hand would bring it there first.
    std::vector<std::vector<std::string>> seen;
    int frame = firstInputFrame;
    // Each round notes the order left by the round before and then clicks its header, so seen[0]
    // is the order before any click and one more look after the loop catches the last click.
    // `column` is captured by copy because the loop variable is gone when Play runs the steps.
    for (int column : {1, 1, 2, 0}) {
        scenario.At(frame, [&, column] {
            seen.push_back(names());
            scenario.MouseMove(header(column));
        });
        scenario.At(frame + 3, [&, column] { scenario.Click(header(column)); });
        frame += 8;
    }
    scenario.At(frame, [&] { seen.push_back(names()); });
    scenario.Play();

    using Names = std::vector<std::string>;
    // Counts 1, 3, 2 and units 1000, 3000, 2000; a second click on the sorted column turns it round.
    const std::vector<Names> expected = {Names{"apple", "Gold", "Iron"}, Names{"apple", "Iron", "Gold"},
        Names{"Gold", "Iron", "apple"}, Names{"apple", "Iron", "Gold"}, Names{"apple", "Gold", "Iron"}};
    ASSERT_EQ(seen.size(), expected.size());
    const char* const steps[] = {"by name", "by count", "by count, descending", "by unit", "by name again"};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(seen[i], expected[i]) << steps[i];
    EXPECT_EQ(app.screen->database.samples.size(), 6u) << "sorting only changes the display";
}

TEST(ProfilesTable, TheOpenedMaterialsNameStaysInViewWhileItsSamplesScroll)
{
    // Two hundred samples are far more than fit the view, so Gold's own row scrolls out at the
    // top. The header then has to take over its name and the samples' column titles.
    Headless app;
    const int64_t now = NowSeconds();
    Seed(app.screen->database, Many("Gold", 200, 3000, now, 0));
    Seed(app.screen->database, {{IdAt(now, 900), 1000, 1, "apple"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string top, scrolled;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Click(MaterialRow(scenario, "Gold")); });
    scenario.At(frame += 4, [&] {
        top = scenario.drawn;
        scenario.Wheel(MaterialRow(scenario, "Gold"), -10.0f);
    });
    scenario.At(frame += 6, [&] { scrolled = scenario.drawn; });
    scenario.Play();

    const auto topRows = TableRows(top);
    ASSERT_FALSE(topRows.empty()) << top;
    EXPECT_EQ(topRows.front(), (std::vector<std::string>{"Material", "Count", "Unit", "", ""})) << top;
    const auto scrolledRows = TableRows(scrolled);
    ASSERT_FALSE(scrolledRows.empty()) << scrolled;
    // Only the first five cells are compared, since the captured row may hold more. std::min keeps
    // the end within a row that has fewer, which then fails the comparison without reading past
    // it.
    const std::vector<std::string> header(scrolledRows.front().begin(),
        scrolledRows.front().begin() + std::min<ptrdiff_t>(5, ptrdiff_t(scrolledRows.front().size())));
    EXPECT_EQ(header, (std::vector<std::string>{"Gold", "Quantity", "Unit", "Recorded", ""}))
        << "scrolled into Gold's samples, the header names Gold and the samples' columns:\n" << scrolled;
}

TEST(ProfilesTable, LongNamesEndInAnEllipsis)
{
    // The long name sorts before "Iron", so it is the first row after the header and "Iron" the
    // second.
    Headless app;
    const std::string name = "Hephaestanite Quantanium Ore From The Far Belt";
    Seed(app.screen->database, {{1, 3000, 1, name.c_str()}, {2, 2000, 1, "Iron"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string drawn;
    scenario.At(firstInputFrame, [&] { drawn = scenario.drawn; });
    scenario.Play();
    const auto rows = TableRows(drawn);
    ASSERT_GE(rows.size(), 2u) << drawn;
    const std::string cell = rows[1].at(0);
    EXPECT_TRUE(cell.starts_with("> Heph")) << cell;
    EXPECT_TRUE(cell.ends_with("...")) << "a cut name ends in an ellipsis: " << cell;
    // The cell also holds the "> " in front and the dots behind, 5 characters in all. Being
    // shorter than the name even so means that at least 6 characters of the name were left out.
    EXPECT_LT(cell.size(), name.size()) << cell;
    EXPECT_EQ(rows[2].at(0), "> Iron") << "a short name stays whole";
}

// Nine samples of Gold at 3000 and one at 2710: Gold's unit is 2971; the nine lie on the centre of
// the others, 3000, and the one 9.7 % below it.
std::vector<Seeded> GoldWithAnOutlier(int64_t now, uint64_t* outlier)
{
    // The mean is (9 * 3000 + 2710) / 10 = 2971. The quantity alternates between 1 and 2 with the
    // value following it, so the nine differ in value but not in unit. The outlier is the newest
    // of the ten and so comes first when Gold is opened, where it is in view.
    std::vector<Seeded> samples;
    for (int i = 0; i < 9; ++i)
        samples.push_back(Seeded{IdAt(now - 100 + i, uint32_t(i)), 3000 * (1 + i % 2), 1 + i % 2, "Gold"});
    *outlier = IdAt(now - 50, 99);
    samples.push_back(Seeded{*outlier, 5420, 2, "Gold"});
    return samples;
}

// Scales the colour from 0..1 to 0..255 and counts the pixels that differ by at most `tolerance`
// in each of red, green and blue. A larger tolerance also takes in pixels where the colour is
// blended with what lies behind it.
int CountNear(const std::vector<Rgba>& pixels, const ImVec4& colour, int tolerance)
{
    const Rgba want{int(std::lround(colour.x * 255)), int(std::lround(colour.y * 255)), int(std::lround(colour.z * 255)), 255};
    int n = 0;
    for (const Rgba& p : pixels)
        n += std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance && std::abs(p.b - want.b) <= tolerance;
    return n;
}

TEST(ProfilesTable, OutliersAreDrawnInTheWarningColourWithTheDifferenceInATooltip)
{
    Headless app;
    uint64_t outlier = 0;
    Seed(app.screen->database, GoldWithAnOutlier(NowSeconds(), &outlier));
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::optional<ListShown::SampleRow> outlierRow, plainRow;
    int warmOutlier = -1, warmPlain = -1;
    std::string hovered;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Click(MaterialRow(scenario, "Gold")); });
    scenario.At(frame += 4, [&] {
        const ListShown list = scenario.List();
        outlierRow = list.Sample("5420");
        // Any row but the outlier's will do for comparison, so the last one in view is kept.
        for (const ListShown::SampleRow& row : list.Samples())
            if (row.value.text != "5420")
                plainRow = row;
        ASSERT_TRUE(outlierRow && plainRow);
        const auto rowPixels = [&](const ListShown::SampleRow& row) {
            // The strip ends where the delete column starts, so the button's own colours are not
            // counted. It is 20 pixels high around the middle of the row, and the wide tolerance
            // below lets the blended edges of letters count as well.
            const int x1 = static_cast<int>(list.ColumnStarts()[4]);
            return scenario.Area(SDL_Rect{0, static_cast<int>(row.deleteButton.Centre().y) - 10, x1, 20});
        };
        warmOutlier = CountNear(rowPixels(*outlierRow), warningColour, 40);
        warmPlain = CountNear(rowPixels(*plainRow), warningColour, 40);
        // The pointer rests on the row away from the delete button, and the capture is read three
        // frames later so the tooltip has time to appear.
        scenario.MouseMove(ImVec2(list.ColumnStarts()[0] + 40.0f, outlierRow->deleteButton.Centre().y));
    });
    scenario.At(frame += 3, [&] { hovered = scenario.drawn; });
    scenario.Play();

    // Asserted again because the check inside the step ends only that step. The lines below read
    // both optionals.
    ASSERT_TRUE(outlierRow && plainRow);
    const ImU32 warningText = ImGui::ColorConvertFloat4ToU32(warningColour);
    EXPECT_EQ(outlierRow->value.colour, warningText) << "the outlier's value is written in the warning colour";
    EXPECT_NE(plainRow->value.colour, warningText) << "3000 lies on the others' centre";
    EXPECT_GT(warmOutlier, 20) << "the outlier's row should be drawn in the warning colour";
    EXPECT_LT(warmPlain, 5) << "a sample near the unit is drawn as usual";
    // The difference is taken from the centre of the other samples: (3000 - 2710) / 3000 = 9.7 %.
    // Measured from the mean unit 2971, which the outlier itself pulls down, it would come out as
    // 8.8 %.
    EXPECT_NE(hovered.find("unit 2710 is 9.7 % below Gold's 3000"), std::string::npos)
        << "the tooltip tells the difference; drew:\n" << hovered;
}

TEST(ProfilesTable, AnOpenedMaterialShowsAPlotOfItsUnitValues)
{
    Headless app;
    uint64_t outlier = 0;
    Seed(app.screen->database, GoldWithAnOutlier(NowSeconds(), &outlier));
    Seed(app.screen->database, {{500, 2000, 1, "Iron"}});
    Scenario scenario(*app.engine, *app.screen);
    // A plot names its material's rounded unit, "unit 2971", over its bars.
    const auto unitLabels = [&] {
        // Keeps only labels inside the list, so text elsewhere in the window that starts with
        // "unit " is not taken for a plot. Iron stays closed and must add no label of its own.
        std::vector<TextRun> labels;
        const ListShown list = scenario.List();
        for (const TextRun& run : scenario.shown.Runs())
            if (run.text.starts_with("unit ") && list.Rect().Contains(run.Centre()))
                labels.push_back(run);
        return labels;
    };
    std::vector<TextRun> before, labels;
    ImRect plot;
    int tinted = 0, warm = 0, marked = 0;
    int frame = firstInputFrame;
    scenario.At(frame, [&] {
        before = unitLabels();
        scenario.Click(MaterialRow(scenario, "Gold"));
    });
    scenario.At(frame += 4, [&] {
        labels = unitLabels();
        // The plot fills the rows between Gold's and the labels over Gold's samples.
        const ListShown list = scenario.List();
        const std::optional<TextRun> gold = list.Material("Gold");
        ASSERT_TRUE(gold) << "Gold's row is not shown";
        // Takes the first "Value" that lies below Gold's row. The table's own header lies above
        // that row, so it cannot be mistaken for the labels over the samples.
        std::optional<TextRun> below;
        for (const TextRun& run : scenario.shown.All("Value"))
            if (run.min.y > gold->max.y && !below)
                below = run;
        ASSERT_TRUE(below) << "the labels over Gold's samples are not shown";
        plot = ImRect(list.Rect().Min.x, gold->max.y, list.Rect().Max.x, below->min.y);
        const SDL_Rect area{static_cast<int>(plot.Min.x), static_cast<int>(plot.Min.y),
            static_cast<int>(plot.GetWidth()), static_cast<int>(plot.GetHeight())};
        const std::vector<Rgba> pixels = scenario.Area(area);
        // Bars are filled areas, so a tolerance of 6 is enough for them. The text colour below
        // gets 30, since thin lines and letters are more blended with their background.
        tinted = CountNear(pixels, MaterialTint("Gold"), 6);
        warm = CountNear(pixels, warningColour, 6);
        marked = CountNear(pixels, ImGui::GetStyle().Colors[ImGuiCol_Text], 30);
    });
    scenario.Play();

    EXPECT_TRUE(before.empty()) << "no plot while no material is open";
    ASSERT_EQ(labels.size(), 1u) << "one plot, for the opened material";
    EXPECT_EQ(labels.front().text, "unit 2971") << "the plot of Gold, whose unit is 2971";
    EXPECT_TRUE(plot.Contains(labels.front().Centre())) << "the plot stands under Gold's row";
    EXPECT_GT(plot.GetHeight(), 2.0f * ImGui::GetFrameHeight()) << "the plot has room";
    EXPECT_GT(tinted, 50) << "the bars near the unit are drawn in Gold's colour";
    EXPECT_GT(warm, 10) << "the bar of the outlier is drawn in the warning colour";
    EXPECT_GT(marked, 20) << "the rounded unit is marked, and the lowest and highest labelled";
}


// ---------------------------------------------------------------------------------------------
// Fixing mistakes in the list: a sample edited in its row, a material renamed, merged into another
// or deleted, each one step of the history and saved; the filter.

// The sample rows and file after each step of a scenario, looked at a few frames after it.
struct ListSteps {
    // Runs a scenario as numbered steps: the n-th call of Then, counted from 0, leaves its capture
    // in drawn[n] and its file in files[n]. It holds references and its queued steps point back to
    // it, so it has to stay in place until Play has returned.
    Scenario& scenario;
    Headless& app;
    int frame = firstInputFrame;
    std::vector<std::string> drawn;
    std::vector<std::string> files;

    void Then(std::function<void()> act, int wait = 6)
    {
        // With the default wait a step acting at frame f is looked at in frame f + 6, and the next
        // one acts at f + 7. The look thus comes before the next action, and both lists grow
        // together by one entry a step.
        scenario.At(frame, std::move(act));
        scenario.At(frame += wait, [this] {
            drawn.push_back(scenario.drawn);
            files.push_back(ReadFile(app.storage.DataFile()));
        });
        frame += 1;
    }
};

// The file's lines, sorted.
std::vector<std::string> FileLines(const std::string& file)
{
    // Sorting makes the comparison depend on which samples are saved and not on the order they are
    // written in. Duplicate and empty lines are kept, so they would show up as a difference.
    std::vector<std::string> lines;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The file lines expected for these samples, in the form FileLines returns: the last character,
// the line's newline, is taken off because getline drops it there, and the result is sorted the
// same way.
std::vector<std::string> Lines(std::initializer_list<Database::Sample> samples)
{
    std::vector<std::string> lines;
    for (const Database::Sample& s : samples) {
        std::string line = SampleLine("", s);
        line.pop_back();
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool Holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Saved as an earlier run left them, so every step's file is the merge of that and the step.
void Saved(Headless& app, std::initializer_list<Database::Sample> samples)
{
    StderrCapture quiet;
    for (const Database::Sample& s : samples)
        app.screen->database.AddSample(s);
    // This ASSERT leaves only this function; after a failure the calling test goes on.
    ASSERT_TRUE(app.screen->database.WriteToUserStorage());
}

// The point in column `column` of the sample row whose value reads `value`.
ImVec2 SampleCell(const Scenario& scenario, int32_t value, int column)
{
    // `column` counts from 0, as ColumnStarts does. The point lies 10 pixels inside the column at
    // the height of the row's value. The value must be the one shown now: after an edit from 6000
    // to 6600 the row is found by 6600.
    const std::optional<ListShown::SampleRow> row = scenario.List().Sample(std::to_string(value));
    const std::vector<float> starts = scenario.List().ColumnStarts();
    if (!row || starts.size() <= size_t(column)) {
        ADD_FAILURE() << "no sample row reads " << value;
        return ImVec2(-1.0f, -1.0f);
    }
    return ImVec2(starts[size_t(column)] + 10.0f, row->value.Centre().y);
}

// A row takes a click once the mouse rests on it, as a hand brings it there first.
void ClickResting(Scenario& scenario, ImVec2 at)
{
    // Has to be called from within a running step, since it counts from the scenario's current
    // frame. The click follows two frames later, well inside the six that Then waits. The point is
    // copied into the queued step because that runs after this function has returned.
    scenario.MouseMove(at);
    scenario.At(scenario.frame + 2, [&scenario, at] { scenario.Click(at); });
}

// The opened material's name field: the second run reading its name, under its row.
std::optional<TextRun> NameField(const Scenario& scenario, const std::string& name)
{
    // An opened material shows its name twice inside the table, in its row and in the field below
    // it. With fewer than two runs the material is closed or not shown, and there is no field to
    // return. Runs outside the table, such as a message naming the material, do not count.
    const std::vector<TextRun> runs = scenario.shown.All(name);
    const ImRect table = scenario.List().Rect();
    std::vector<TextRun> inside;
    for (const TextRun& run : runs)
        if (table.Contains(run.Centre()))
            inside.push_back(run);
    if (inside.size() < 2)
        return std::nullopt;
    return inside[1];
}

TEST(EditSample, EnterKeepsTheEditEscapeDropsItAndUndoTakesItBack)
{
    // Steps 0 to 3 change a value, 4 to 6 a material, and 7 to 9 begin an edit and drop it. Steps
    // 10 to 12 then undo twice and redo once. The first undo has to reach the change of material,
    // which shows that the dropped edit left no step in the history.
    Headless app;
    const int64_t now = NowSeconds();
    const Database::Sample a{IdAt(now - 20, 1), 9000, 3, "Gold"};
    const Database::Sample b{IdAt(now - 10, 2), 6000, 2, "Gold"};
    Saved(app, {a, b});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    ListSteps steps{scenario, app, firstInputFrame, {}, {}};
    bool editing = false;
    steps.Then([&] { scenario.Click(MaterialRow(scenario, "Gold")); });
    // A click on the value puts the keyboard in its field, its text selected.
    steps.Then([&] { ClickResting(scenario, SampleCell(scenario, b.value, 0)); });
    steps.Then([&] {
        // Read one step after the click and before typing, so it tells whether the click alone
        // gave the field the keyboard.
        editing = ImGui::GetIO().WantTextInput;
        scenario.Text("6600");
    });
    steps.Then([&] { scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN); });
    // The material's cell: a new name moves the sample to that material.
    steps.Then([&] { ClickResting(scenario, SampleCell(scenario, a.value, 2)); });
    steps.Then([&] { scenario.Text("Iron"); });
    steps.Then([&] { scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN); });
    // Escape leaves the sample as it was.
    steps.Then([&] { ClickResting(scenario, SampleCell(scenario, 6600, 1)); });
    steps.Then([&] { scenario.Text("7"); });
    steps.Then([&] { scenario.Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); });
    steps.Then([&] { scenario.UndoKeys(); });
    steps.Then([&] { scenario.UndoKeys(); });
    steps.Then([&] { scenario.RedoKeys(); });
    scenario.Play();

    EXPECT_TRUE(editing) << "a click on a sample's value should start editing it";
    // Both edited samples keep their ids: an edit changes the sample in place and so leaves its
    // recorded time alone.
    const Database::Sample b2{b.id, 6600, 2, "Gold"};
    const Database::Sample a2{a.id, 9000, 3, "Iron"};
    const std::string undoes = std::string(", ") + commandKeyName + "+Z undoes";
    const struct {
        size_t step;
        std::vector<std::string> file;
        std::string said;
    } expected[] = {
        {3, Lines({a, b2}), "Changed 2x Gold (6000) to 2x Gold (6600)" + undoes},
        {6, Lines({a2, b2}), "Changed 3x Gold (9000) to 3x Iron (9000)" + undoes},
        {9, Lines({a2, b2}), ""},
        {10, Lines({a, b2}), "Changed back to 3x Gold (9000)"},
        {11, Lines({a, b}), "Changed back to 2x Gold (6000)"},
        {12, Lines({a, b2}), "Changed again to 2x Gold (6600)"},
    };
    // Every step named in the table indexes these lists, so their length is checked first. An
    // empty `said` means that no message is expected and only the file is compared.
    ASSERT_EQ(steps.files.size(), 13u);
    for (const auto& e : expected) {
        SCOPED_TRACE("step " + std::to_string(e.step));
        EXPECT_EQ(FileLines(steps.files[e.step]), e.file) << "data.txt after the step";
        if (!e.said.empty()) {
            EXPECT_TRUE(Holds(steps.drawn[e.step], e.said)) << "expected \"" << e.said << "\" in:\n" << steps.drawn[e.step];
        }
    }
    // Gold's units are now 9000 / 3 = 3000 and 6600 / 2 = 3300, with the mean 3150.
    EXPECT_TRUE(Holds(steps.drawn[3], "> Gold | 2 | 3150")) << "the profile follows at once:\n" << steps.drawn[3];
    EXPECT_TRUE(Holds(steps.drawn[6], "> Iron | 1 | 3000")) << steps.drawn[6];
    EXPECT_EQ(app.screen->database.profiles.at("Gold").count, 2);
    EXPECT_TRUE(Holds(err.Text(), SampleLine("Updated sample: ", b2))) << err.Text();
}

TEST(MaterialName, RenamesAtOnceAndMergesAfterOneQuestionEachAStepOfTheHistory)
{
    // Iron2 gets a name nobody has, so Enter in step 2 renames it at once. Quarz gets the name of
    // an existing material, so Enter in step 5 only raises the question, with the file still
    // unchanged, and the second Enter in step 6 merges. Steps 7 to 9 undo both changes and redo
    // the rename.
    Headless app;
    const Database::Sample q1{0x101, 9000, 3, "Quarz"};
    const Database::Sample q2{0x102, 6000, 2, "Quarz"};
    const Database::Sample q3{0x103, 3000, 1, "Quartz"};
    const Database::Sample i1{0x104, 5000, 2, "Iron2"};
    Saved(app, {q1, q2, q3, i1});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    ListSteps steps{scenario, app, firstInputFrame, {}, {}};
    // Selects all the text in the field before typing, so the new name replaces the old one and is
    // not added to it. The field is looked up when the step runs, and these steps wait 8 frames to
    // let the click, the keys and the text all be taken in.
    const auto typeName = [&](const std::string& material, const std::string& name) {
        const std::optional<TextRun> field = NameField(scenario, material);
        ASSERT_TRUE(field) << "no name field of " << material << " shows";
        scenario.Click(field->Centre());
        scenario.CommandKeys(SDLK_A, SDL_SCANCODE_A);
        scenario.Text(name);
    };
    steps.Then([&] { scenario.Click(MaterialRow(scenario, "Iron2")); });
    steps.Then([&] { typeName("Iron2", "Iron"); }, 8);
    steps.Then([&] { scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN); });
    steps.Then([&] { scenario.Click(MaterialRow(scenario, "Quarz")); });
    steps.Then([&] { typeName("Quarz", "Quartz"); }, 8);
    steps.Then([&] { scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN); });
    steps.Then([&] { scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN); });
    steps.Then([&] { scenario.UndoKeys(); });
    steps.Then([&] { scenario.UndoKeys(); });
    steps.Then([&] { scenario.RedoKeys(); });
    scenario.Play();

    // Works on a copy, so the samples as first saved stay available for the steps that expect them
    // back.
    const auto as = [](Database::Sample s, const char* material) {
        s.material = material;
        return s;
    };
    const std::string undoes = std::string(", ") + commandKeyName + "+Z undoes";
    const struct {
        size_t step;
        std::vector<std::string> file;
        std::string said;
    } expected[] = {
        {2, Lines({q1, q2, q3, as(i1, "Iron")}), "Renamed Iron2 to Iron: 1 sample" + undoes},
        {5, Lines({q1, q2, q3, as(i1, "Iron")}), "Merge Quarz into Quartz? 2 samples move to Quartz."},
        {6, Lines({as(q1, "Quartz"), as(q2, "Quartz"), q3, as(i1, "Iron")}), "Merged Quarz into Quartz: 2 samples" + undoes},
        {7, Lines({q1, q2, q3, as(i1, "Iron")}), "Took Quarz back out of Quartz: 2 samples"},
        {8, Lines({q1, q2, q3, i1}), "Renamed Iron back to Iron2: 1 sample"},
        {9, Lines({q1, q2, q3, as(i1, "Iron")}), "Renamed Iron2 to Iron again: 1 sample"},
    };
    ASSERT_EQ(steps.files.size(), 10u);
    for (const auto& e : expected) {
        SCOPED_TRACE("step " + std::to_string(e.step));
        EXPECT_EQ(FileLines(steps.files[e.step]), e.file) << "data.txt after the step";
        EXPECT_TRUE(Holds(steps.drawn[e.step], e.said)) << "expected \"" << e.said << "\" in:\n" << steps.drawn[e.step];
    }
    // All three samples have the unit 3000, two moved over from Quarz and one that was there
    // before, so the merge changes the count and not the unit.
    EXPECT_TRUE(Holds(steps.drawn[6], "> Quartz | 3 | 3000")) << "the merged profile:\n" << steps.drawn[6];
    EXPECT_FALSE(Holds(steps.drawn[6], "> Quarz |")) << steps.drawn[6];
}

TEST(MaterialDeletion, AsksOnceNamingTheCountAndUndoRestores)
{
    // The question is asked twice: step 2 answers it with Escape, which must leave the file whole,
    // and step 4 with the Delete button. Step 5 undoes the deletion, and both samples have to come
    // back together as one step of the history.
    Headless app;
    const Database::Sample z1{0x201, 2000, 1, "zi"};
    const Database::Sample z2{0x202, 4000, 2, "zi"};
    const Database::Sample g{0x203, 9000, 3, "Gold"};
    Saved(app, {z1, z2, g});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    ListSteps steps{scenario, app, firstInputFrame, {}, {}};
    // The sample rows have buttons reading "X" as well, so only the one on the line of the name
    // field is taken. If the field or button is missing the click goes outside the window, and the
    // check for the question in step 1 fails.
    const auto deleteButton = [&] {
        const std::optional<TextRun> field = NameField(scenario, "zi");
        if (!field)
            return ImVec2(-1.0f, -1.0f);
        for (const TextRun& run : scenario.shown.OnLineOf(*field))
            if (run.text == "X")
                return run.Centre();
        return ImVec2(-1.0f, -1.0f);
    };
    steps.Then([&] { scenario.Click(MaterialRow(scenario, "zi")); });
    steps.Then([&] { scenario.Click(deleteButton()); });
    steps.Then([&] { scenario.Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); });
    steps.Then([&] { scenario.Click(deleteButton()); });
    steps.Then([&] {
        const std::optional<TextRun> yes = scenario.shown.Find("Delete");
        ASSERT_TRUE(yes) << "no Delete button in the question";
        scenario.Click(yes->Centre());
    });
    steps.Then([&] { scenario.UndoKeys(); });
    scenario.Play();

    ASSERT_EQ(steps.files.size(), 6u);
    EXPECT_TRUE(Holds(steps.drawn[1], "Delete zi and its 2 samples?")) << steps.drawn[1];
    EXPECT_EQ(FileLines(steps.files[2]), Lines({z1, z2, g})) << "Escape asks no more and deletes nothing";
    EXPECT_FALSE(Holds(steps.drawn[2], "Delete zi and its 2 samples?")) << steps.drawn[2];
    EXPECT_EQ(FileLines(steps.files[4]), Lines({g}));
    EXPECT_TRUE(Holds(steps.drawn[4], "Deleted zi: 2 samples, " + std::string(commandKeyName) + "+Z undoes"))
        << steps.drawn[4];
    EXPECT_FALSE(Holds(steps.drawn[4], "> zi |")) << steps.drawn[4];
    EXPECT_EQ(FileLines(steps.files[5]), Lines({z1, z2, g}));
    EXPECT_TRUE(Holds(steps.drawn[5], "Restored zi: 2 samples")) << steps.drawn[5];
    EXPECT_EQ(app.screen->database.profiles.at("zi").count, 2);
}

TEST(Filter, CtrlFNarrowsTheMaterialsByANamePartAndTheCountsSayHowManyMatch)
{
    // Each step reads the result of the text typed in the step before and then types more, so the
    // filter grows from "QU" to "QUarz" to "QUarzx" and is emptied at the end.
    Headless app;
    Seed(app.screen->database, {{1, 9000, 3, "Quarz"}, {2, 6000, 2, "Quartz"}, {3, 3000, 1, "Quartz"},
                                   {4, 5000, 2, "Iron"}, {5, 4000, 1, "Gold"}, {6, 4000, 1, "Aqua"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::vector<std::string> names[4];
    std::string drawn[4];
    bool typing = false;
    // Starts at -1 so that a step that never ran cannot pass for the value 0 expected below.
    int32_t valueAfterFind = -1;
    int frame = firstInputFrame;
    // From the result view, with a field being edited: Ctrl+F still reaches the filter.
    scenario.At(frame, [&] { scenario.Keys({SDLK_5, SDLK_0, SDLK_0, SDLK_0}); });
    scenario.At(frame += 10, [&] { scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN); });
    scenario.At(frame += 6, [&] { scenario.CommandKeys(SDLK_F, SDL_SCANCODE_F); });
    scenario.At(frame += 4, [&] {
        typing = ImGui::GetIO().WantTextInput;
        valueAfterFind = scenario.value;
        scenario.Text("QU");
    });
    scenario.At(frame += 4, [&] {
        names[0] = scenario.List().MaterialNames();
        drawn[0] = scenario.drawn;
        scenario.Text("arz");
    });
    scenario.At(frame += 4, [&] {
        names[1] = scenario.List().MaterialNames();
        drawn[1] = scenario.drawn;
        scenario.Text("x");
    });
    scenario.At(frame += 4, [&] {
        names[2] = scenario.List().MaterialNames();
        drawn[2] = scenario.drawn;
        scenario.Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    });
    scenario.At(frame += 4, [&] {
        names[3] = scenario.List().MaterialNames();
        drawn[3] = scenario.drawn;
    });
    scenario.Play();

    EXPECT_TRUE(typing) << "Ctrl+F should put the keyboard in the filter";
    EXPECT_EQ(valueAfterFind, 0) << "the list shows with the value at 0";
    using Names = std::vector<std::string>;
    EXPECT_EQ(names[0], (Names{"Aqua", "Quartz", "Quarz"})) << "any case, anywhere in the name";
    // The counts are of samples, not materials: one of Aqua, two of Quartz and one of Quarz make 4
    // of 6.
    EXPECT_TRUE(Holds(drawn[0], "4 of 6 samples match")) << drawn[0];
    // "QUarz" leaves out Quartz, whose "t" comes before the "z", so only the single sample of
    // Quarz still matches.
    EXPECT_EQ(names[1], (Names{"Quarz"}));
    EXPECT_TRUE(Holds(drawn[1], "1 of 6 samples match")) << drawn[1];
    // The message repeats the filter as it was typed, in its own mix of capitals, although the
    // matching ignores case.
    EXPECT_TRUE(Holds(drawn[2], "No material name holds \"QUarzx\"")) << drawn[2];
    EXPECT_TRUE(Holds(drawn[2], "0 of 6 samples match")) << drawn[2];
    EXPECT_EQ(names[3], (Names{"Aqua", "Gold", "Iron", "Quartz", "Quarz"})) << "Escape empties the filter";
    EXPECT_TRUE(Holds(drawn[3], "6 samples loaded")) << drawn[3];
}

} // namespace
