// The guard rails through the real frame loop: an entry far from what is recorded, or under a new
// name near a known one, is asked about in the feedback line and recorded only when confirmed.
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace minaura;
using namespace minaura::test;

namespace {

// Types `keys` at once, as a person typing ahead would: digits and letters (each with its text, as
// a field being edited gets it), '\n' Enter, '\t' Tab, '\x1b' Escape. The loop reads them one
// focus change at a time, so they need not wait for each other.
void Type(Scenario& scenario, const std::string& keys)
{
    for (char c : keys) {
        if (c == '\n') {
            scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
        } else if (c == '\t') {
            scenario.Key(SDLK_TAB, SDL_SCANCODE_TAB);
        } else if (c == '\x1b') {
            scenario.Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        } else if (c >= '0' && c <= '9') {
            scenario.Key(SDLK_0 + SDL_Keycode(c - '0'));
        } else {
            const SDL_Keycode key = SDL_Keycode(SDLK_A + (SDL_tolower(c) - 'a'));
            scenario.KeyDown(key);
            scenario.Text(std::string(1, c));
            scenario.KeyUp(key);
        }
    }
}

// The samples recorded in this run, as "value quantity material", sorted.
std::vector<std::string> RecordedNow(const Database& database)
{
    std::vector<std::string> recorded;
    for (const auto& [id, sample] : database.samples)
        if (id > 100)
            recorded.push_back(std::to_string(sample.value) + " " + std::to_string(sample.quantity) + " " + sample.material);
    std::sort(recorded.begin(), recorded.end());
    return recorded;
}

// Gold 3000 in three samples, Iron 4000 and Quartz 5000 in one each: values up to 9000.
const char* const earlier = "1 3000 1 Gold\n2 6000 2 Gold\n3 9000 3 Gold\n4 4000 1 Iron\n5 5000 1 Quartz\n";

struct GuardCase {
    const char* name;
    const char* typed;    // up to the Enter that asks
    const char* question; // the feedback line then
    const char* answer;   // the keys that answer it
    std::vector<std::string> recorded;
    int32_t valueAfter;   // the scan value once answered
};
void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }

const GuardCase guardCases[] = {
    // 4000 predicts 1x Iron; named Gold, its unit lies a third above Gold's.
    {"FarUnitRecordedOnEnter", "4000\nGold\n", "1x Gold (4000): unit 4000 is 33.3 % above Gold's 3000. Enter again records it, Escape goes back",
        "\n", {"4000 1 Gold"}, 0},
    {"FarUnitWithdrawnOnEscape", "4000\nGold\n", "1x Gold (4000): unit 4000 is 33.3 % above Gold's 3000. Enter again records it, Escape goes back",
        "\x1b", {}, 4000},
    // A scan typed onto the last one: on Gold's unit, but a hundred thousand times any value recorded.
    {"ValueFarBeyondRecordedOnEnter", "906027000\nGold\n",
        "302009x Gold (906027000): value 906027000 is 100670 times the largest recorded, 9000. Enter again records it, Escape goes back",
        "\n", {"906027000 302009 Gold"}, 0},
    {"NearNameTakenByTab", "10000\nQuarz\n", "New material 'Quarz'? Did you mean Quartz? Tab takes Quartz, Enter keeps 'Quarz'",
        "\t\n", {"10000 2 Quartz"}, 0},
    {"NearNameKeptByEnter", "10000\nQuarz\n", "New material 'Quarz'? Did you mean Quartz? Tab takes Quartz, Enter keeps 'Quarz'",
        "\n", {"10000 2 Quarz"}, 0},
    {"NameInOtherCaseKeptByEnter", "9000\ngold\n", "New material 'gold'? Did you mean Gold? Tab takes Gold, Enter keeps 'gold'",
        "\n", {"9000 3 gold"}, 0},
    {"NearNameWithdrawnOnEscape", "10000\nIronx\n", "New material 'Ironx'? Did you mean Iron? Tab takes Iron, Enter keeps 'Ironx'",
        "\x1b", {}, 10000},
};

class Guard : public testing::TestWithParam<GuardCase> {};

TEST_P(Guard, AsksOnceAndRecordsOnlyWhatIsConfirmed)
{
    const GuardCase& c = GetParam();
    Headless app;
    SaveEarlierRun(app, earlier);
    StderrCapture err;
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string asked;
    std::vector<std::string> beforeAnswer;
    std::string fileBeforeAnswer;
    std::string afterAnswer;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { Type(scenario, c.typed); });
    scenario.At(frame += 60, [&] {
        asked = scenario.drawn;
        beforeAnswer = RecordedNow(scenario.database);
        fileBeforeAnswer = ReadFile(app.storage.DataFile());
        Type(scenario, c.answer);
    });
    scenario.At(frame += 60, [&] { afterAnswer = scenario.drawn; });
    scenario.Play();

    EXPECT_NE(asked.find(c.question), std::string::npos) << "the feedback line should ask:\n" << c.question << "\ndrew:\n" << asked;
    EXPECT_TRUE(beforeAnswer.empty()) << "nothing is recorded before the answer";
    EXPECT_EQ(fileBeforeAnswer, earlier) << "nothing is saved before the answer";
    EXPECT_EQ(afterAnswer.find(c.question), std::string::npos) << "the answer ends the question; drew:\n" << afterAnswer;
    EXPECT_EQ(RecordedNow(app.screen->database), c.recorded) << "stderr was:\n" << err.Text();
    EXPECT_EQ(app.screen->value, c.valueAfter);
    const std::string file = ReadFile(app.storage.DataFile());
    for (const std::string& line : c.recorded)
        EXPECT_NE(file.find(" " + line + "\n"), std::string::npos) << "data.txt holds:\n" << file;
}

INSTANTIATE_TEST_SUITE_P(Entries, Guard, testing::ValuesIn(guardCases),
    [](const testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

// An entry that is not in doubt is recorded at the first Enter, as always, and one corrected after
// the question is judged afresh.
TEST(Guard, AnEntryInNoDoubtIsRecordedAtOnceAndACorrectionIsJudgedAfresh)
{
    Headless app;
    SaveEarlierRun(app, earlier);
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::vector<std::string> afterFirst;
    std::string askedAgain;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { Type(scenario, "21000\n\n"); });
    scenario.At(frame += 60, [&] {
        afterFirst = RecordedNow(scenario.database);
        // 4000 as Gold is asked about; Escape, then the name corrected to Iron records at once.
        Type(scenario, "4000\nGold\n\x1b\nIron\n");
    });
    scenario.At(frame += 80, [&] { askedAgain = scenario.drawn; });
    scenario.Play();
    EXPECT_EQ(afterFirst, (std::vector<std::string>{"21000 7 Gold"}));
    EXPECT_EQ(RecordedNow(app.screen->database), (std::vector<std::string>{"21000 7 Gold", "4000 1 Iron"}));
    EXPECT_EQ(askedAgain.find("Enter again records it"), std::string::npos) << askedAgain;
}

} // namespace
